#pragma once

#include <QString>
#include <memory>

class QSettings;

namespace platform {

// The six stored keys, all texts in one section.
namespace keys {
inline constexpr const char* Server = "MyServer";
inline constexpr const char* User = "MyUser";
inline constexpr const char* Password = "MyPassword";
inline constexpr const char* Database = "MyDatabase";
inline constexpr const char* Port = "MyPort";
inline constexpr const char* ShowAgain = "ShowAgain";
}  // namespace keys

// The per-user settings of application "Tolvane", section "Stavrix", over a
// store handed in (tests pass a temporary INI file).
class Settings {
public:
    explicit Settings(QSettings& store);

    // The stored text, or the default when the key was never written. A key
    // holding an empty text gives the empty text.
    QString read(const QString& key, const QString& defaultValue) const;

    // Stores the text at once. The file holds a password in plain text, so it
    // is kept readable and writable by its owner only.
    void write(const QString& key, const QString& value);

    // The real per-user store: an INI file in the user's configuration folder.
    static std::unique_ptr<QSettings> openUserStore();

private:
    void restrictFile();

    QSettings& store_;
};

}  // namespace platform
