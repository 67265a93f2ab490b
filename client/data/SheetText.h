#pragma once
// How a number cell reads as text, shared by the .xls and .xlsx readers.

#include <QString>

enum class DateKind { None, Date, DateTime, Time };

// Whole numbers without a fraction part, others with up to 15 significant digits; empty for
// values that are not finite.
QString NumberText(double v);

// A serial day number of the 1900 (with its fictitious 1900-02-29) or 1904 date system as
// "yyyy-MM-dd", "yyyy-MM-dd hh:nn:ss" (midnight left out) or "hh:nn:ss", the time rounded
// to whole seconds with the carry into the date. Serials the date system cannot hold read
// as numbers.
QString SerialText(double serial, bool date1904, DateKind kind);

// What an .xlsx number format shows: built-in ids 14-22, 27-36, 45-47 and 50-58 are dates
// or times; a custom format code counts by its letters once quoted text, escaped
// characters and bracketed sections (other than the elapsed-time codes) are left out.
DateKind NumberFormatKind(int id, const QString &code);

// "YYYY-MM-DD HH:MM:SS" as FreeXL gives it, with its "24:00:00" (a time rounded up without
// the carry) moved to the next day and midnight left out.
QString FreeXlDateTimeText(const char *text);
