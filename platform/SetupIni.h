// Setup.ini, section "Setup", in the UserDataFolder. Every access opens the file, reads or
// writes, and closes it again: nothing is cached, a missing file or key gives the default, and
// a value that cannot be read as the asked type gives the default too.
#pragma once

#include <QString>

namespace qv {

class SetupIni {
public:
    explicit SetupIni(QString filePath) : path_(std::move(filePath)) {}

    QString readString(const QString& key, const QString& def) const;
    int readInteger(const QString& key, int def) const;
    bool readBool(const QString& key, bool def) const;

    void writeString(const QString& key, const QString& value) const;
    void writeInteger(const QString& key, int value) const;
    void writeBool(const QString& key, bool value) const;  // written as "1" / "0"

    const QString& path() const { return path_; }

private:
    QString path_;
};

}  // namespace qv
