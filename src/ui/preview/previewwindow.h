#pragma once
#include "core/reportengine/preparedreport.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QTreeWidget;
class QToolButton;

// The pages of a prepared report, one under the other, at a zoom.
class ReportPageView : public QWidget {
    Q_OBJECT
public:
    struct Hit {
        int page = 0, item = 0, from = 0, length = 0;
    };

    explicit ReportPageView(QWidget* parent = nullptr);
    void setReport(const report::PreparedReport* r);
    void setZoom(double zoom);  // 1 = actual size on the screen
    double zoom() const { return m_zoom; }
    double pixelsPerMm() const;
    void setHits(const QVector<Hit>& hits, int current);
    void pagesChanged();  // drop the drawn pages after an edit

    QRect pageRect(int page) const;  // widget pixels
    int pageAt(int y) const;
    // The item under a widget point: page and index, or -1.
    QPair<int, int> itemAt(const QPoint& p) const;
    QSize sizeHint() const override;

signals:
    void itemDoubleClicked(int page, int item);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void relayout();
    void placePages();
    QImage pageImage(int page);

    const report::PreparedReport* m_report = nullptr;
    double m_zoom = 1;
    QVector<QRect> m_pageRects;
    QHash<int, QImage> m_cache;
    QVector<Hit> m_hits;
    int m_currentHit = -1;
};

// Preview of a prepared report: zoom, pages, printing, export, search,
// outline, page set-up, saving and opening, and editing a printed text.
class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget* parent = nullptr);

    void setReport(const report::PreparedReport& r, const QString& title);
    const report::PreparedReport& report() const { return m_report; }
    ReportPageView* pageView() const { return m_view; }

    int currentPage() const { return m_page; }
    void goToPage(int page);
    void setZoom(double zoom);
    double zoom() const;
    void fitWidth();
    void wholePage();

    // Search: every hit highlighted, the current one stronger.
    int find(const QString& text);
    void findNext();
    void findPrevious();
    int hitCount() const { return m_hits.size(); }
    int currentHit() const { return m_currentHit; }

    // These do the work of the toolbar without asking for a file.
    Result exportPdfTo(const QString& path);
    Result exportPngTo(const QString& directory);
    QString quickExportPath() const;
    Result quickExport(QString* path);
    Result saveTo(const QString& path);
    Result openFrom(const QString& path);
    bool setItemText(int page, int item, const QString& text);
    // Lays the report out again on other paper; false for a report opened from a file.
    bool applyPageSetup(const report::ReportPage& page);
    // Print, PDF, pictures and saving say `why` and do nothing, for this
    // report only (a draft that must not leave the program as it is).
    void refuseOutput(const QString& why) { m_refusal = why; }
    const QString& outputRefusal() const { return m_refusal; }

public slots:
    void onPrintClicked();
    void onOpenClicked();
    void onSaveClicked();
    void onPdfClicked();
    void onPngClicked();
    void onQuickExportClicked();
    void onPageSetupClicked();
    void editItem(int page, int item);

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The title a PDF of these pages carries.
    QString pdfTitle() const;
    void buildUi();
    void reportChanged();
    void updatePageControls();
    void scrolled();
    void showHit();
    void showError(const QString& message);
    bool refused();

    report::PreparedReport m_report;
    QString m_title;
    QString m_refusal;
    int m_page = 0;
    QString m_findText;
    QVector<ReportPageView::Hit> m_hits;
    int m_currentHit = -1;

    ReportPageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    bool m_keepRight = true;  // until the user scrolls sideways
    bool m_fitOnShow = false;
    void keepRightEdge();
    QTreeWidget* m_outline = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_hitLabel = nullptr;
    QSpinBox* m_pageSpin = nullptr;
    QLabel* m_pageCount = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QAction* m_pageSetup = nullptr;
};

// The preview window, modal. `title` names the form and the class; quick
// export uses it as the file name. The window is made on first use into the
// owner's `window` and shown again there for the next report.
// `refusal`, when given, is what print and the exports say instead (refuseOutput()).
void showPreview(QPointer<QDialog>& window, QWidget* owner, const report::PreparedReport& r, const QString& title,
                 const QString& refusal = QString());
