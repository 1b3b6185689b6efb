// Setup.ini, section "Setup", in the UserDataFolder. The file is read once and kept while it
// does not change on disk; every write goes straight to the file. A missing file or key gives
// the default, and a value that cannot be read as the asked type gives the default too. A file
// over 1 MB is neither read nor written (problem() says so).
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
    // Why the settings cannot be kept (the path is a folder, the file is too large, the file
    // cannot be written); empty when they can.
    QString problem() const;

private:
    QString path_;
};

}  // namespace qv
