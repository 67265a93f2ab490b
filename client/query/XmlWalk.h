#pragma once
// Walking a QXmlStreamReader element by element with the depth at hand, for readers that
// pick a few elements out of a document by their place in it.

#include <QXmlStreamReader>

// Moves to the next start element and sets depth to its depth (the root is 1). False at the
// end of the document, or once the walk leaves the element it began in (`floor`: that
// element's depth; 0 for the whole document).
inline bool NextStartElement(QXmlStreamReader &xml, int &depth, int floor = 0)
{
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            return true;
        case QXmlStreamReader::EndElement:
            if (--depth < floor)
                return false;
            break;
        default:
            break;
        }
    }
    return false;
}
