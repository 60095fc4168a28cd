// Covariance matrix adaptation as the second strategy uses it (Kovarianz:
// covariance): the method and its parts, each in optimizer/cma.
// German–English: Kovarianz = covariance; Methode = method; Abbruchregeln = stopping rules.
#pragma once

#include "optimizer/cma/abbruchregeln.h"
#include "optimizer/cma/konstanten.h"
#include "optimizer/cma/methode.h"
#include "optimizer/cma/normalquelle.h"
#include "optimizer/cma/randbehandlung.h"
