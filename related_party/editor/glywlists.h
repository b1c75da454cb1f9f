#pragma once
// The entry to the related-party report:
//
// TFrm_GlywMain  "企业年度关联业务往来报告表": the tables of the login year with
//                their status; opens a table in the editor, deletes one.
// TFrm_GlywB8    "投资企业明细": the invested enterprises of table 609; adds,
//                opens and deletes one.

#include "baseform.h"

#include <functional>

class QPushButton;
class QStandardItemModel;
class QTableView;

class TFrm_GlywMain : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_GlywMain(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;

    void initfrom();
    QString getbbzt(int bbid) const;
    int getsbbh(int bbid) const;
    // "录入" (or a double click), "删除", "关闭".
    void inputClick();
    void deleteClick();
    // The current entry.
    int currentRow() const;
    void setCurrentRow(int row);

    QTableView *grid() const { return m_grid; }
    QStandardItemModel *model() const { return m_model; }
    QPushButton *deleteButton() const { return B_delete; }

    // Shows a modal child (the editor, the enterprise list); tests answer it instead.
    std::function<int(core::TFrm_Sds_Base *)> runChild;

private:
    void updateDelete();

    QTableView *m_grid = nullptr;
    QStandardItemModel *m_model = nullptr;
    QPushButton *B_delete = nullptr;
};

class TFrm_GlywB8 : public core::TFrm_Sds_Base {
    Q_OBJECT
public:
    explicit TFrm_GlywB8(QWidget *parent = nullptr);

    void FormShow(QObject *sender) override;

    void initform();
    // "增加", "修改" (or a double click), "删除", "关闭".
    void addClick();
    void updateClick();
    void deleteClick();
    int currentRow() const;
    void setCurrentRow(int row);

    QTableView *grid() const { return m_grid; }
    QStandardItemModel *model() const { return m_model; }
    QPushButton *updateButton() const { return B_update; }
    QPushButton *deleteButton() const { return B_delete; }

    std::function<int(core::TFrm_Sds_Base *)> runChild;

private:
    void openEditor(const QString &mode, const QString &key);

    QTableView *m_grid = nullptr;
    QStandardItemModel *m_model = nullptr;
    QPushButton *B_update = nullptr;
    QPushButton *B_delete = nullptr;
};
