#include "testutil.h"

#include "ui/widgets/messages.h"

MessageRecorder::MessageRecorder()
{
    setMessageSink([this](MessageKind, const QString& t) {
        texts << t;
        return false;
    });
}

MessageRecorder::~MessageRecorder() { setMessageSink(nullptr); }
