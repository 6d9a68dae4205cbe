// A downloaded file's origin address: the Copy URL form, its path percent-encoded.
#include "Settings/RemoteURL.h"

#include <gtest/gtest.h>

using namespace qarvo;

TEST(RemoteURL, TheCopyURLFormWithItsPathPercentEncoded) {
    struct Case {
        std::int64_t protocol, port;
        std::string path, url;
    } cases[] = {
        {HostSetting::protocolFTP, 21, "/pub/a.txt", "ftp://host.example/pub/a.txt"},
        {HostSetting::protocolFTP, 2121, "/a b/名前%.txt",
         "ftp://host.example:2121/a%20b/%E5%90%8D%E5%89%8D%25.txt"},
        {HostSetting::protocolSFTP, 21, "/x?#y", "sftp://host.example/x%3F%23y"},
        {HostSetting::protocolSCP, 2222, "relative", "scp://host.example:2222/relative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HostSetting host;
        host.hostAdrs = "host.example";
        host.port = c.port;
        host.userName = "secret-user";
        EXPECT_EQ(RemoteURL::encoded(host, c.protocol, c.path), c.url);
    }
}
