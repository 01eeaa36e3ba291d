// The machine's details that a plug-in file records in the settings block it
// saves, against what this process learns of itself from the platform.

#include "support/HostPlatform.h"
#include "support/PluginChecks.h"
#include "support/PluginExpectations.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace murlane::test
{

namespace
{
    /** The last pieces of a path, from index max (n / 2, 1) of its n pieces. */
    std::string pathTail (std::string path)
    {
        // Backslashes become slashes first, so Windows and POSIX paths split the same way. A
        // trailing slash adds no empty piece, because the loop stops once start reaches the end of
        // the string.
        std::replace (path.begin(), path.end(), '\\', '/');
        std::vector<std::string> pieces;

        for (std::size_t start = 0; start < path.size();)
        {
            const auto slash = path.find ('/', start);
            pieces.push_back (path.substr (start, slash - start));

            if (slash == std::string::npos)
                break;

            start = slash + 1;
        }

        // A path of one piece, such as a bare file name, gives an empty tail.
        if (pieces.size() < 2)
            return {};

        std::string tail;

        // Example: "C:\Apps\Host\host.exe" splits into C:, Apps, Host and host.exe. Four pieces
        // start the tail at index 2, giving "Host/host.exe". A leading slash yields an empty first
        // piece, which still counts toward n.
        for (auto i = std::max<std::size_t> (pieces.size() / 2, 1); i < pieces.size(); ++i)
            tail += (tail.empty() ? "" : "/") + pieces[i];

        return tail;
    }

    bool looksLikeUtcTimestamp (const std::string& text)
    {
        const std::string pattern = "dddd-dd-ddTdd:dd:ddZ";

        if (text.size() != pattern.size())
            return false;

        // Only the shape is checked: any digit passes at each d position, so a month of 99 is
        // accepted.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (pattern[i] == 'd' ? ! std::isdigit ((unsigned char) text[i]) : text[i] != pattern[i])
                return false;

        return true;
    }
}

void checkInformationalAttributes (Checks& checks, const Bytes& block, const std::string& format)
{
    const auto attributes = attributesOfBlock (block);
    const auto user = currentUserName();
    const auto daw = pathTail (currentProgramPath());
    const auto date = valueOf (attributes, "date_modified");

    // Without this, an empty user name or path would let the matching cases below pass against a
    // block that stores empty values.
    checks.expect (! user.empty() && ! daw.empty(), format + " state: this process has a user name and a path");

    const TextCase texts[] {
        { format + " state: \"username\" is this process's user", valueOf (attributes, "username"), user },
        { format + " state: \"daw\" is the tail of the host's program path", valueOf (attributes, "daw"), daw },
        { format + " state: \"plugin\"", valueOf (attributes, "plugin"), expected::pluginName },
        { format + " state: \"pluginversion\"", valueOf (attributes, "pluginversion"), "242" },
    };
    checks.expectCases (texts);
    checks.expect (looksLikeUtcTimestamp (date), format + " state: \"date_modified\" is YYYY-MM-DDTHH:MM:SSZ", date);
}

} // namespace murlane::test
