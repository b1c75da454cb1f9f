-- What the main window and the home boards are built from.

-- Tabs of the annual main window, active rows in XH order (at most seven are
-- used). Row id 1 is the built-in dashboard; every other row names the form
-- (a home board) that fills the tab and the value handed to it, which for a
-- board is the kind of link rows it binds.
create table ZOVO_DM_MENUDL (
  id          integer not null primary key,
  mc          text not null default '',
  ParamValue  integer not null default 0,
  BplName     text not null default '',
  formName    text not null default '',
  YXBZ        integer not null default 1,
  XH          integer not null default 0
);

-- Forms freed, and then their packages unloaded, on every tab switch.
-- FormClassName holds a form's instance name.
create table ZOVO_DM_PROGRAM (
  FormClassName  text not null default '',
  BplName        text not null default '',
  yxbz           integer not null default 1,
  xh             integer not null default 0
);

-- One row per link: the control named ConName carries the row's id and a
-- click opens the row's form. lx '9' binds to the annual main window, '10' to
-- the prepayment main window (both for the year nd), any other value to the
-- home board of that kind.
create table ZOVO_DM_MainFormCon1 (
  id          integer not null primary key,
  lx          text not null default '',
  nd          integer not null default 0,
  yxbz        integer not null default 1,
  ConName     text not null default '',
  BplName     text not null default '',
  formName    text not null default '',
  IsParam     integer not null default 0,
  ParamValue  text not null default '',
  MenuXlId    integer not null default 0,
  SwzbFlid    integer not null default 0,
  isMax       integer not null default 0,
  FormWidth   integer not null default 0,
  FormHeight  integer not null default 0,
  -- The caption of the control as the window shows it (a board's picture
  -- button draws it into its picture): the words a hint uses to say which
  -- button or menu item opens the row's form (bindable_controls.csv).
  mc          text not null default ''
);
create index ZOVO_DM_MainFormCon1_bind on ZOVO_DM_MainFormCon1(lx, nd, yxbz);
