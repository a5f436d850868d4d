/*
 * Builds the table that binds each property and method of the player to a dispatch id and name,
 * and wraps a new player in a dispatch object that uses it. newAudiographicObject gives that
 * object the control, the table, the interface id, the live-object count and makeAudiographicSite.
 * With these, a host can both script the control and show its face.
 */
#include "player/audiographic_dispatch.h"

#include <memory>

#include "platform/component/dispatch_object.h"
#include "player/audiographic_site.h"

namespace norrel {

const com::DispatchTable<audiographic>& audiographicTable() {
  // A function-local static set up by a lambda is built on the first call only, and C++ makes that
  // first set-up happen once even if threads race. Every later call and every object then share
  // the one table.
  static const com::DispatchTable<audiographic> table = [] {
    using A = audiographic;
    com::DispatchTable<A> t;
    // Each property ties a name and id to a public field through a member pointer. Fields missing
    // from this chain, such as the child controls, are not reachable by name.
    t.property(0x40030000, "ftp_url", &A::ftp_url)
        .property(0x40030001, "ftp_remotehost", &A::ftp_remotehost)
        .property(0x40030002, "ftp_username", &A::ftp_username)
        .property(0x40030003, "ftp_password", &A::ftp_password)
        .property(0x40030004, "filename", &A::filename)
        .property(0x40030005, "remotefile", &A::remotefile)
        .property(0x40030006, "Status", &A::Status)
        .property(0x40030009, "Con_laudbound", &A::Con_laudbound)
        .property(0x4003000a, "laudbound", &A::laudbound)
        .property(0x4003000b, "reallenth", &A::reallenth)
        .property(0x40030017, "Folderout", &A::Folderout)
        .property(0x40030018, "Folderin", &A::Folderin)
        .property(0x4003001e, "TimeInterval", &A::TimeInterval);

    // Error rules as a page sees them: pause, stopit, SetPlayRange, setspeed, pclick and Upload
    // hand a run-time error back as a failed call; the others deal with their own (GetLaud
    // fails only for an index outside its table). Argument conversion fails before any runs.
    t.method(0x60030000, "getfile", &A::getfile)
        .method(0x60030001, "openit", &A::openit)
        .method(0x60030002, "fileload", &A::fileload)
        .method(0x60030006, "pause", &A::pause)
        .method(0x60030007, "stopit", &A::stopit)
        .method(0x60030008, "playit", &A::playit)
        .method(0x6003000a, "Upload", &A::Upload)
        .method(0x6003000b, "SetPlayRange", &A::SetPlayRange)
        .method(0x6003000c, "pclick", &A::pclick)
        .method(0x60030013, "Timer1_Timer", &A::Timer1_Timer)
        .method(0x60030016, "UserControl_Initialize", &A::UserControl_Initialize)
        .method(0x6003001c, "checksize", &A::checksize)
        .method(0x6003001d, "checkfilesize", &A::checkfilesize)
        .method(0x6003001e, "CreateDir", &A::CreateDir)
        .method(0x6003001f, "GetLaud", &A::GetLaud)
        .method(0x60030020, "setspeed", &A::setspeed);
    return t;
  }();
  return table;
}

com::Dispatch* newAudiographicObject(com::LiveObjects& live) {
  // The player is built here, so its constructor's layout, wiring and UserControl_Initialize run
  // before the dispatch object exists. makeAudiographicSite is passed in as a function, not called
  // here.
  return new com::DispatchObject<audiographic>(std::make_unique<audiographic>(),
                                               audiographicTable(), kAudiographicIid, live,
                                               makeAudiographicSite);
}

}  // namespace norrel
