#pragma once
// Schedule 6 (foreign income-tax credit): the figures a line works out from
// what was typed, and the firm's sum row.

#include "dmsds.h"

#include <QString>

namespace schedules {

// The credit method of the firm: 1 per country (JWDKFF 265 or 266), 2 the
// fixed rate (any other method).
constexpr int kNoForeignMethod = 265;
constexpr int kDirectCredit = 263;
constexpr int kIndirectCredit = 264;

struct Fb6Line {
    double je[18] = {};   // je[1] to je[17]
};

// Works out je5, je7, je9 and, by method, je11 to je15 or je16; je6 is capped
// at je5. A direct line carries the remaining limit and earlier years' tax.
void CalGs(Fb6Line &line, int method, bool direct);

// Rewrites the firm's sum row of the year (jllx 1) from its lines, keeping
// the sum row's id; a firm without lines gets a sum row of zeros. Runs inside
// the caller's transaction.
void writeFb6Sum(core::Connection &conn, int nsrid, int year);

} // namespace schedules
