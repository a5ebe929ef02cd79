// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/DatasetFolder.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <utility>

// What every system shares; each system's steps are in a file of their own
// (DatasetFolderPosix.cpp, DatasetFolderWindows.cpp).

DatasetFolder::DatasetFolder(DatasetFolder &&other) noexcept
    : m_handle(std::exchange(other.m_handle, -1)), m_path(std::move(other.m_path)),
      m_problem(std::move(other.m_problem)) {}

DatasetFolder &DatasetFolder::operator=(DatasetFolder &&other) noexcept {
    if (this != &other) {
        // gone takes over the folder held so far and its destructor closes that handle at the end
        // of this block. Without it, the next line would overwrite the handle and leak it.
        DatasetFolder gone(std::move(*this));
        m_handle = std::exchange(other.m_handle, -1);
        m_path = std::move(other.m_path);
        m_problem = std::move(other.m_problem);
    }
    return *this;
}

Outcome DatasetFolder::outcome() const {
    return isOpen() ? Outcome::done() : Outcome::failed(m_problem);
}

Result<std::optional<int>> DatasetFolder::createFileWith(const QString &name,
                                                         const QByteArray &bytes,
                                                         const FileAccess &access) const {
    QString why;
    const int fd = createFileAt(name, bytes, access, &why);
    if (fd >= 0)
        return std::optional<int>(fd);
    // A taken name is no failure: the caller gets an empty optional, and why is dropped. errno
    // still holds what createFileAt set, so no call may come between the two.
    if (errno == EEXIST)
        return std::optional<int>();
    return Result<std::optional<int>>::failed(why);
}

QString DatasetFolder::filePath(const QString &name) const {
    return QDir(m_path).filePath(name);
}

QString temporaryNameFor(const QString &name) {
    // The number is padded to eight hex digits, as isTemporaryName demands: "beh.tsv" with 0x1a2b
    // gives ".beh.tsv.00001a2b.tmp".
    return QStringLiteral(".%1.%2.tmp")
        .arg(name)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

bool isTemporaryName(const QString &name) {
    // Upper-case digits do not match, nor does a name with nothing between the first dot and the
    // digits' own.
    static const QRegularExpression temporary(QStringLiteral("^\\..+\\.[0-9a-f]{8}\\.tmp$"));
    return temporary.match(name).hasMatch();
}
