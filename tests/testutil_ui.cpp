#include "testutil.h"

#include "app/messages.h"

MessageRecorder::MessageRecorder()
{
    setMessageSink([this](MessageKind, const QString& t) {
        texts << t;
        return false;
    });
}

MessageRecorder::~MessageRecorder() { setMessageSink(nullptr); }
