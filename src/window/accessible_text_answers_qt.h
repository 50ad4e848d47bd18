#pragma once

// The accessibility bus's text and editing questions, answered in
// characters (the bus's unit), whatever numbers the caller sends.

#include <QVariantList>

class QAccessibleInterface;
class QDBusConnection;
class QDBusMessage;
class QString;

// Farther from the screen's origin than any screen reaches: a point there
// lies on no object, and adding a window's position to it cannot overflow.
inline constexpr int farthest_coordinate = 1 << 28;

// The kinds of coordinates the bus names (its coordinate types).
enum coordinate_kind : unsigned { screen_coordinates = 0, window_coordinates = 1, parent_coordinates = 2 };

// Answers a call of the bus's Text interface, or of EditableText, to an
// object that offers it; false for a call the interface does not define,
// or not with these arguments' types.
bool answer_text_call(QAccessibleInterface* object, const QDBusMessage& call,
                      const QDBusConnection& connection);
bool answer_editing_call(QAccessibleInterface* object, const QDBusMessage& call,
                         const QDBusConnection& connection);

// A Text property's value, for Properties.Get; false for a name Text has not.
bool answer_text_property(QAccessibleInterface* object, const QString& name, const QDBusMessage& call,
                          const QDBusConnection& connection);

// Sends an answer of these values to a call.
void send_answer(const QDBusConnection& connection, const QDBusMessage& call, const QVariantList& values);

// Makes the bus's structures these answers carry known to Qt's D-Bus.
void register_text_answer_types();
