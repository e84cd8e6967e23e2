#pragma once
#include <QWidget>

// Shown while the main window opens (and on a first start creates) the database.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);
};
