#pragma once
#include <QWidget>

// Shown while the main window opens (and on a first start creates) the database.
class Tsplashfrm : public QWidget {
    Q_OBJECT
public:
    explicit Tsplashfrm(QWidget* parent = nullptr);
};
