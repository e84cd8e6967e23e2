#pragma once
#include <QObject>

// Hint settings for every window of the run: balloons in "B Titr" that stay
// up 50 seconds.
class HintSettings : public QObject {
    Q_OBJECT
public:
    static constexpr int kHidePauseMs = 50000;
    explicit HintSettings(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
