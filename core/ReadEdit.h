#pragma once

// Reading typed numbers: checks a text against a rule given by two bounds and
// reports a problem in a message.
//
// The rule, with Min and Max compared at Prec:
//   Min < Max        the number lies between them, bounds included;
//   Min > Max        any number;
//   Min = Max < 0    the number is not greater than 0;
//   Min = Max = 0    any number;
//   Min = Max > 0    the number is not smaller than 0.

#include <QString>

class QLineEdit;

// Reads S (empty reads as 0); Value changes only when Ok is true. A typed "."
// while the locale's separator is another is refused after Value was set.
void ReadReal(const QString &s, double &value, int prec, double min, double max, bool &ok);
// ReadReal without any message.
void ReadRealSilent(const QString &s, double &value, int prec, double min, double max, bool &ok);
// ReadReal on the edit's text. A refused text gives the edit the focus; a good
// one rewrites the edit at Prec by Mode: 0 as RealToText but an empty edit
// stays empty, 1 empty when the value is 0 at Prec, 2 empty when the text
// shows zero, 3 and above always the text.
void ReadEditReal(QLineEdit *edit, double &value, int prec, double min, double max, bool &ok,
                  int mode);
