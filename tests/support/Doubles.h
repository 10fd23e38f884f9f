/*
 * These are recording test doubles for the platform services. Each struct installs itself through
 * its base's setInstance when it is constructed and passes nullptr when it is destroyed, so a
 * stack object serves the code under test for its own scope. Calls are logged in public lists for
 * the test to inspect, and replies come from public fields such as answer, dark, screens and at,
 * which a test may change between calls. The destructor installs nullptr rather than whatever was
 * installed before, so after an inner double of one kind ends, that kind has no instance at all.
 */
#pragma once

// Recording doubles for the facilities that leave the process. Each installs
// itself for the lifetime of the object.

#include "platform/DockAndFinder.h"
#include "platform/Notifications.h"
#include "platform/Pictures.h"
#include "platform/SystemInformation.h"
#include "platform/SystemServices.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace doubles {

struct MessageBox final : platform::MessageBox {
    MessageBox() { platform::MessageBox::setInstance(this); }
    ~MessageBox() override { platform::MessageBox::setInstance(nullptr); }
    // The message is added to shown before onShow runs, so the callback already finds it in the
    // list.
    void show(const QString& message) override
    {
        shown << message;
        if (onShow)
            onShow(message);
    }
    QStringList shown;
    std::function<void(const QString&)> onShow; // runs while the box is "open"
};

struct UrlOpener final : platform::UrlOpener {
    UrlOpener() { platform::UrlOpener::setInstance(this); }
    ~UrlOpener() override { platform::UrlOpener::setInstance(nullptr); }
    // Every url is recorded even when answer is false, so a test can check that a failed open was
    // still tried.
    bool open(const QString& url) override
    {
        opened << url;
        return answer;
    }
    QStringList opened;
    bool answer = true;
};

struct DocumentOpener final : platform::DocumentOpener {
    DocumentOpener() { platform::DocumentOpener::setInstance(this); }
    ~DocumentOpener() override { platform::DocumentOpener::setInstance(nullptr); }
    // This always reports success and keeps only the document's native path.
    bool open(const platform::FolderItem& document) override
    {
        opened << document.NativePath();
        return true;
    }
    QStringList opened;
};

struct Appearance final : platform::Appearance {
    explicit Appearance(bool dark = false) : dark(dark) { platform::Appearance::setInstance(this); }
    ~Appearance() override { platform::Appearance::setInstance(nullptr); }
    bool isDarkMode() override { return dark; }
    bool dark;
};

struct Screens final : platform::Screens {
    // The default is a single screen, so code that needs at least one screen finds one.
    explicit Screens(QList<platform::ScreenInfo> screens = {{1920, 1080, 24}}) : screens(std::move(screens))
    {
        platform::Screens::setInstance(this);
    }
    ~Screens() override { platform::Screens::setInstance(nullptr); }
    QList<platform::ScreenInfo> list() override { return screens; }
    QList<platform::ScreenInfo> screens;
};

struct Clock final : platform::Clock {
    explicit Clock(QDateTime at) : at(std::move(at)) { platform::Clock::setInstance(this); }
    ~Clock() override { platform::Clock::setInstance(nullptr); }
    // The clock never moves: every call returns at until the test assigns a new value.
    QDateTime now() override { return at; }
    QDateTime at;
};

struct Desktop final : platform::Desktop {
    Desktop() { platform::Desktop::setInstance(this); }
    ~Desktop() override { platform::Desktop::setInstance(nullptr); }
    // Each method here logs to its own list and also to calls. A test can check what was asked
    // for, or the order across different methods.
    void setActivationPolicy(long policy) override
    {
        policies << policy;
        calls << QStringLiteral("policy ") + QString::number(policy);
    }
    void setBadgeLabel(const QString& label) override
    {
        badges << label;
        calls << QStringLiteral("badge ") + label;
    }
    bool openFile(const platform::FolderItem& item) override
    {
        opened << item.NativePath();
        calls << QStringLiteral("open ") + item.NativePath();
        return answer;
    }
    void selectFile(const platform::FolderItem& item, std::function<void(bool)> answered) override
    {
        selected << item.NativePath();
        calls << QStringLiteral("select ") + item.NativePath();
        // The callback runs before selectFile returns, so the caller gets the answer
        // synchronously.
        answered(answer);
    }
    QList<long> policies;
    QStringList badges;
    QStringList opened;
    QStringList selected;
    QStringList calls; // every call above, in order
    bool answer = true;
};

struct Locale final : platform::Locale {
    explicit Locale(QStringList languages) : languages(std::move(languages)) { platform::Locale::setInstance(this); }
    ~Locale() override { platform::Locale::setInstance(nullptr); }
    QStringList preferredLanguages() override { return languages; }
    QStringList languages;
};

struct SystemFacts final : platform::SystemFacts {
    SystemFacts() { platform::SystemFacts::setInstance(this); }
    ~SystemFacts() override { platform::SystemFacts::setInstance(nullptr); }
    QString systemName() override { return name; }
    int majorVersion() override { return major; }
    int minorVersion() override { return minor; }
    int bugFixVersion() override { return bugFix; }
    bool isARM() override { return arm; }
    QString cpuBrandString() override { return brand; }
    // The defaults describe a non-ARM system, version 14.2.1, with an empty CPU brand. The name
    // includes the registered sign.
    QString name = QStringLiteral("macOS\u00AE");
    int major = 14;
    int minor = 2;
    int bugFix = 1;
    bool arm = false;
    QString brand;
};

// Unlike the other doubles this one is not final, so a test may derive from it.
struct NotificationService : platform::NotificationService {
    explicit NotificationService(bool available = true) : isAvailable(available)
    {
        platform::NotificationService::setInstance(this);
    }
    ~NotificationService() override { platform::NotificationService::setInstance(nullptr); }
    bool available() override { return isAvailable; }
    // Nothing is acted on when it is delivered. The callback is stored at the same index as its
    // notification, and only activate calls it. activate uses at, so a bad index throws.
    void deliver(const NSUserNotificationMBS& notification, std::function<void(int)> activated) override
    {
        delivered.push_back(notification);
        answers.push_back(std::move(activated));
    }
    // The user acts on the delivered notification `index`: 1 its contents, 2 its button.
    void activate(size_t index, int type) { answers.at(index)(type); }
    bool isAvailable;
    std::vector<NSUserNotificationMBS> delivered;
    std::vector<std::function<void(int)>> answers;
};

// Serves pictures from memory and counts what the bundle is asked for.
struct PictureLoader final : platform::PictureLoader {
    PictureLoader() { platform::PictureLoader::setInstance(this); }
    ~PictureLoader() override { platform::PictureLoader::setInstance(nullptr); }
    // The order matters here. The name is recorded first, then failWith may throw, then missing is
    // checked. A load that throws therefore still counts in requests.
    platform::PictureRef load(const QString& name) override
    {
        requests << name;
        if (failWith)
            failWith(name);
        if (missing.contains(name))
            return nullptr;
        // Each load makes a new 16 by 16 image, so two loads never share a picture.
        return std::make_shared<const QImage>(16, 16, QImage::Format_ARGB32);
    }
    QStringList requests;
    QStringList missing;
    std::function<void(const QString&)> failWith; // may throw
};

} // namespace doubles
