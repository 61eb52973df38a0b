#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>

class QStringListModel;

namespace Ui {
class mainfrm;
}
namespace store {
class DataControl;
}

// The overdue sweep of every start-up and its two views: the overdue CD list (MSFlexGrid2 on
// Data2) and the overdue book box (Combo1, Text17, through Data6).
class OverdueViews : public QObject {
    Q_OBJECT

public:
    OverdueViews(Ui::mainfrm& ui, store::DataControl& data2, store::DataControl& data6, QObject* parent = nullptr);

    // The CD pass, then the book pass. Throws store::Error; a failed pass leaves its table as it was.
    void sweep(const QDateTime& today);

private slots:
    void onCombo1Activated(int index);

private:
    // Flags every CD due before today "是"; touches no other record. Data2 ends on the overdue CDs.
    void cdPass(const QDateTime& today);
    // Flags every lent book "是" or "否" and returns the numbers of the overdue ones, in the
    // order met. Data6 ends on the overdue books.
    QStringList bookPass(const QDateTime& today);

    Ui::mainfrm& m_ui;
    store::DataControl& m_data2;
    store::DataControl& m_data6;
    QStringListModel* m_combo1Entries; // owned by Combo1
};
