#pragma once
// The picture in the top left corner of the login dialog: a 35 x 36 badge with a person and
// a key, drawn in code so that it stays crisp and needs no image file.

#include <QPixmap>

QPixmap LoginImage();
