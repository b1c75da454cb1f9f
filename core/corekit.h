#pragma once
// Everything a module package needs of the core, in one include.

#include "amounts.h"
#include "baseform.h"
#include "bracketformula.h"
#include "dmsds.h"
#include "encoder.h"
#include "fileutils.h"
#include "formregistry.h"
#include "loader.h"
#include "msgbox.h"
#include "progresswindow.h"
#include "savecompare.h"
#include "queries.h"
#include "settingsio.h"
#include "sharedglobals.h"
#include "textutils.h"
