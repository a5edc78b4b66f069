// The demo operator site: its pages (templates in the site folder filled per
// request) and the endpoints the program talks to.
//
//   /login.html /servers.html /game.html /logout.html /download.html ...
//                          pages of the site folder; *.html are templates
//   /login                 signs in (GET ?guest=1 for the demo guest, POST
//                          user=NAME from the form) and goes to the server list
//   /files/kavex3d.lod     the signed demo loader (the program adds ?pv=10005)
//   /files/kavex           the micro-client release, /files/kavex.md5 its digest
//   /files/kavex-plugin-setup, /files/hall
//                          the plug-in installer and the hall program
//   /dev/bl                the loader blacklist (empty: no banned loader)
//   /s, /channel           statistics and channel reports, printed and kept;
//                          /s/log lists the latest
//   /info?sid=N            the server information JSON
#pragma once

#include <string>

#include "DemoFiles.h"
#include "DemoOptions.h"
#include "ReportLog.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kavex::demo {

struct DemoServerEntry {
    int id;
    const char* name;
};

class DemoSite {
public:
    DemoSite(DemoOptions options, DemoFiles files);

    // The port the server listens on; the site's own addresses carry it.
    void SetPort(int port) { mPort = port; }
    void Install(httplib::Server& server);

private:
    std::string SiteBase(const httplib::Request& request) const;
    std::string UserOf(const httplib::Request& request) const;
    bool AutoFor(const httplib::Request& request) const;

    void Login(const httplib::Request& request, httplib::Response& response);
    void ServeFile(const std::filesystem::path& path, const char* type, httplib::Response& response);
    void ServeProgramDigest(httplib::Response& response);
    void ServeLoader(const httplib::Request& request, httplib::Response& response);
    void ServeInfo(const httplib::Request& request, httplib::Response& response);
    void ServeSiteFile(const httplib::Request& request, httplib::Response& response);
    void ServePage(const std::filesystem::path& file, const std::string& name, const httplib::Request& request,
                   httplib::Response& response);

    DemoOptions mOptions;
    DemoFiles mFiles;
    ReportLog mReports;
    int mPort;
};

} // namespace kavex::demo
