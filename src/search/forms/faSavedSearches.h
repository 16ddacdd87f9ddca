#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QListWidgetItem;
class QSplitter;
class QTimer;
class TCvMSQuery;
class TCvSQLDatabase;

namespace Ui {
class TfraSavedSearches;
}

// One saved search of the list: its state string, its summary and its row's key.
class TCvSavedSearch
{
public:
    TCvSavedSearch() = default;
    // A new search: a fresh key.
    TCvSavedSearch(const QString& AStateStr, const QString& ASummary);
    TCvSavedSearch(const QString& AStateStr, const QString& AUniqueKey, const QString& ASummary)
        : m_stateStr(AStateStr), m_summary(ASummary), m_uniqueKey(AUniqueKey)
    {
    }
    QString StateStr() const { return m_stateStr; }
    QString Summary() const { return m_summary; }
    QString UniqueKey() const { return m_uniqueKey; }

private:
    QString m_stateStr;
    QString m_summary;
    QString m_uniqueKey;
};
Q_DECLARE_METATYPE(TCvSavedSearch)

// The logged-in user's saved searches of this program, by name, kept in the employee database's
// table SavedSearches. Save Search of a search frame stores into it under the first free name
// "Search N" and lets the user rename it in place; opening one hands its state string to the
// owner. Rows are found by their key, so a list that another workstation changed meanwhile never
// renames or deletes the wrong search.
class TfraSavedSearches : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "searching.html")
public:
    using TCvOpenSearchEvent = std::function<void(const QString& ASearchState)>;

    explicit TfraSavedSearches(QWidget* parent = nullptr);
    ~TfraSavedSearches() override;

    // Stores a search under a new name and starts editing the name.
    void SaveSearch(const QString& ASearchState, const QString& ASearchSummary);
    void LoadSearchList();
    // Reloads the list, keeping the selected position.
    void RefreshSavedList();

    TCvOpenSearchEvent OnOpenSearch;

    bool FrameVisible() const { return m_visible; }
    void SetFrameVisible(bool Value);
    // The frame takes the item over as its show/hide toggle.
    void SetShowHideSavedSearchesMenuItem(QAction* Value);
    void SetSavedSearchesSplitter(QSplitter* Value) { m_splitter = Value; }
    TCvSQLDatabase* Connection() const;
    void SetConnection(TCvSQLDatabase* Value);
    QString ProgramName() const { return m_programName; }
    void SetProgramName(const QString& Value);
    QString PerNo() const { return m_perNo; }
    void SetPerNo(const QString& Value);
    bool UseWindowsFontsAndColors() const { return m_useWindowsFontsAndColors; }
    void SetUseWindowsFontsAndColors(bool Value);

    // Commands of the list's menu.
    void OpenSelected();
    void DeleteSelected();
    void RenameSelected();

    class QListWidget* List() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After every login: the user's searches.
    void AfterLogin(QObject* sender);
    void FillList();
    QListWidgetItem* AddItem(const QString& caption, const TCvSavedSearch& search);
    QListWidgetItem* FindCaption(const QString& caption, const QListWidgetItem* except) const;
    void ItemRenamed(QListWidgetItem* item);
    void StorePendingRenames();
    // Commits a name being edited, as leaving the editor would, and stores it.
    void FinishNameEditing();
    // The open editor of a name, if any.
    QWidget* NameEditor() const;
    // Makes the row of the key current; false (with a message) when it is no longer there.
    bool LocateSearch(const QString& uniqueKey, const QString& name);
    void SetCaptionSilently(QListWidgetItem* item, const QString& caption);

    std::unique_ptr<Ui::TfraSavedSearches> ui;
    std::unique_ptr<TCvMSQuery> qrySavedSearches;
    QAction* m_menuItem = nullptr;
    QSplitter* m_splitter = nullptr;
    QTimer* FMakeVisibleTimer;
    QString m_programName;
    QString m_perNo;
    bool m_visible = true;
    bool m_useWindowsFontsAndColors = false;
    bool m_filling = false;

    struct TPendingRename
    {
        QString uniqueKey;
        QString oldName;
        QString newName;
    };
    QList<TPendingRename> m_pendingRenames;
};
