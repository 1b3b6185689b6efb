// The twelve output profiles and the item lists of the output window's boxes.
#pragma once

#include <QString>
#include <QStringList>

namespace qv {

enum class ProfileSizes { Standard, ThreeGpp, AutoOnly };

struct OutputProfile {
    QString item;  // text of the profile box
    QStringList videoEncoders;
    QStringList audioEncoders;
    QStringList norms;
    int normSelected = 0;
    ProfileSizes sizes = ProfileSizes::Standard;
    bool frameRateAutoOnly = false;
};

enum ProfileIndex : int {
    ProfileAvi = 0, ProfileMpg, ProfileMp4, ProfileWmv, ProfileMkv, ProfileMov, ProfileRm,
    Profile3gp, ProfileFlv, ProfileSwf, ProfileVcd, ProfileDvd, ProfileCount
};

const OutputProfile& outputProfile(int index);
QStringList profileItems();

// "." followed by the lower-cased text of the item up to its first blank: ".avi", ".vcd".
QString profileKey(const QString& item);

QStringList standardFrameSizes();
QStringList threeGppFrameSizes();
int threeGppSelectedSize();  // "176x144"
QStringList videoBitrates();
QStringList frameRates();
QStringList aspectRatios();
QStringList audioChannelChoices();
QStringList audioBitrates();
QStringList sampleRates();
QStringList volumes();
QStringList defaultNorms();
// The encoder lists the window holds until the profile is first changed.
QStringList initialVideoEncoders();
QStringList initialAudioEncoders();

}  // namespace qv
