#pragma once
// Reading a comma list as the original framework's string lists do, for the stored login
// history: commas and blanks both separate items, double quotes group (a doubled quote inside
// stands for one), and an empty item between two commas is kept.

#include <QString>
#include <QStringList>

QStringList CommaTextToList(const QString &Text);
