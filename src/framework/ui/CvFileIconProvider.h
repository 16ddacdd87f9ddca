#pragma once

#include <QFileIconProvider>

// Icons and type names for the file dialogs from a file's name alone. Qt's own provider reads a
// file's first bytes to guess its type, which blocks for ever on files such as /proc/kmsg and
// reads every file of a folder just to draw it.
class TCvFileIconProvider : public QFileIconProvider
{
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};
