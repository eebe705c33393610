// The AltaPoint 7 server settings as the Options dialog uses them: loading
// PGServer and PGPort from the INI file, and the window that edits them.
// The program's own is AltaPoint 7's (altapoint/ap7/ui/frmAP7ServerInfo.h);
// ServerInfoNotAvailable stands in where no server settings are to be had.
#pragma once

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"

namespace qm::options {

inline constexpr const char* kServerInfoNotAvailable =
    "The AltaPoint 7 server settings are not available in this version of Quillmark.";

class ServerInfoPort {
public:
    virtual ~ServerInfoPort() = default;
    // LoadAP7ServerInfo: PGServer, PGPort (and the rest) from the INI file.
    virtual void load(common::SharedValues& shared) = 0;
    // Shows the server-settings window modally; it saves what it changes.
    virtual void edit(common::SharedValues& shared) = 0;
};

class ServerInfoNotAvailable : public ServerInfoPort {
public:
    explicit ServerInfoNotAvailable(dlg::Prompter& prompter) : prompter_(prompter) {}
    void load(common::SharedValues&) override {}
    void edit(common::SharedValues&) override {
        prompter_.messageBox(kServerInfoNotAvailable, "AltaPoint Server Settings", dlg::Buttons::OKOnly,
                             dlg::Icon::Information);
    }

private:
    dlg::Prompter& prompter_;
};

}  // namespace qm::options
