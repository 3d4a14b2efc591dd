#pragma once
// A fresh, empty settings folder for one test, removed afterwards.

#include <QDir>
#include <QTemporaryDir>

namespace orrinel::test {

class TempHome {
public:
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return QDir(dir_.path()).filePath(name); }

private:
    QTemporaryDir dir_;
};

} // namespace orrinel::test
