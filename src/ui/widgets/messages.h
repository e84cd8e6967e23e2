#pragma once
#include "core/common/result.h"

#include <QString>
#include <functional>

class QWidget;

// Message boxes of the program. Tests install a sink that records the
// messages instead of showing a modal box.
enum class MessageKind { Information, Warning, Error };
void showMessage(QWidget* parent, MessageKind kind, const QString& text);
// The same, once the event loop is back: for handlers that run inside a
// widget's own event handling, where a modal box's loop would pull the
// widget's state from under it.
void showMessageLater(QWidget* parent, MessageKind kind, const QString& text);
// Shows a failed result as an error (a stopped one quietly); returns whether it succeeded.
bool showFailure(QWidget* parent, const Result& r);
// Yes/no question; without a sink it is a modal box. "No" is the default
// button, so a stray Enter never deletes or replaces anything; questions
// that only keep work (save before closing) make "yes" the default.
bool askYesNo(QWidget* parent, const QString& text, bool yesByDefault = false);
// A question answered by one of two buttons named for what they do; the
// second (the one that does nothing) is the default. True for the first.
bool askChoice(QWidget* parent, const QString& text, const QString& goOn, const QString& stop);

using MessageSink = std::function<bool(MessageKind kind, const QString& text)>;  // returns the answer to questions
void setMessageSink(MessageSink sink);
