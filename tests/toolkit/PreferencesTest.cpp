/*
 * Tests that values set through CFPreferencesMBS reach an INI file at once and typed, and that
 * naming another application writes only that application's file. The file sits under the
 * temporary home's .config directory and is named after the domain. A TempHome in each test keeps
 * these files out of the real home directory.
 */
#include "platform/Preferences.h"

#include "support/TempHome.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Reads the whole file as UTF-8. A missing or unreadable file gives an empty string, so the
// contains checks then fail instead of crashing.
QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(Preferences, AppValuesLandTypedInTheApplicationsDomainFileAtOnce)
{
    TempHome home;
    CFPreferencesMBS prefs;
    prefs.SetAppValue(CFGlobalsMBS::NewCFStringMBS("UseColorIcons"), CFGlobalsMBS::NewCFBooleanMBS(true),
                      kCFPreferencesCurrentApplication);
    prefs.SetAppValue(CFGlobalsMBS::NewCFStringMBS("FileExtension"), CFGlobalsMBS::NewCFStringMBS(".png"),
                      kCFPreferencesCurrentApplication);
    prefs.SetAppValue(CFGlobalsMBS::NewCFStringMBS("EnableNotify"), CFGlobalsMBS::NewCFBooleanMBS(false),
                      kCFPreferencesCurrentApplication);

    // The path is spelled out by hand so the test also pins platform::preferencesFile to
    // home/.config/<identifier>.conf.
    const QString path = home.path() + "/.config/example.tamrix.FennrowScreenCapture.conf";
    EXPECT_EQ(platform::preferencesFile(platform::BundleIdentifier), path);
    // The file is read straight after the calls, with no flush in between, so each SetAppValue
    // must already be on disk.
    const QString text = fileText(path);
    EXPECT_TRUE(text.contains("UseColorIcons=true")) << text.toStdString();
    EXPECT_TRUE(text.contains("FileExtension=.png")) << text.toStdString();
    EXPECT_TRUE(text.contains("EnableNotify=false")) << text.toStdString();

    // Written again: the new value replaces the old one.
    prefs.SetAppValue(CFGlobalsMBS::NewCFStringMBS("UseColorIcons"), CFGlobalsMBS::NewCFBooleanMBS(false),
                      kCFPreferencesCurrentApplication);
    // Reading back through QSettings in INI format shows two things: the key written twice holds
    // its last value, and the untouched FileExtension survived the rewrite.
    QSettings back(path, QSettings::IniFormat);
    EXPECT_EQ(back.value("UseColorIcons").toBool(), false);
    EXPECT_EQ(back.value("FileExtension").toString(), ".png");
}

TEST(Preferences, AnotherApplicationNamesItsOwnDomain)
{
    TempHome home;
    CFPreferencesMBS().SetAppValue(CFGlobalsMBS::NewCFStringMBS("Key"), CFGlobalsMBS::NewCFStringMBS("value"),
                                   CFGlobalsMBS::NewCFStringMBS("example.other"));
    EXPECT_TRUE(fileText(home.path() + "/.config/example.other.conf").contains("Key=value"));
    // The application's own file must not exist: naming another domain writes nowhere else.
    EXPECT_FALSE(QFile::exists(platform::preferencesFile(platform::BundleIdentifier)));
}
