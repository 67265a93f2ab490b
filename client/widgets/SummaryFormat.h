#pragma once
// Summary texts of the grids: "合计 #", "0.00", "金额合计:#". The formats are
// the float picture formats of the original framework: '0' a digit that is
// always shown, '#' a digit shown only when significant, '.' the decimal
// point, ',' anywhere in the picture turns on thousands separators; all other
// characters (and text in quotes) are copied as they stand.

#include <QString>

QString FormatFloat(const QString &format, double value);
