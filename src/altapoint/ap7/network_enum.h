// cNetworkEnum: walks the resources of the network breadth-first through a
// ResourceEnumPort and files the remote names it finds by display type, each
// list a text of names each followed by "|". The server settings dialog
// offers the server list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/resource_enum.h"

namespace qm::altapoint::ap7 {

class cNetworkEnum {
public:
    explicit cNetworkEnum(net::ResourceEnumPort& port) : port_(port) {}

    // Walks the network and appends to the lists (they are not emptied
    // first). Fewer than two resources found: no list and no local name is
    // filled.
    void Reset();

    void SetResourceType(std::int32_t type) { resourceType_ = type; }
    std::int32_t GetResourceType() const { return resourceType_; }
    const std::string& GetLocalUserName() const { return userName_; }
    const std::string& GetLocalMachineName() const { return machineName_; }
    const std::string& GetServerList() const { return lists_[2]; }
    const std::string& GetShareList() const { return lists_[3]; }
    // Nothing files printers by display type: always empty.
    const std::string& GetPrinterList() const { return printerList_; }
    const std::string& GetDirectoryList() const { return lists_[9]; }
    const std::string& GetDomainList() const { return lists_[1]; }
    const std::string& GetFileList() const { return lists_[4]; }
    const std::string& GetGenericList() const { return lists_[0]; }
    const std::string& GetGroupList() const { return lists_[5]; }
    const std::string& GetNetworkList() const { return lists_[6]; }
    const std::string& GetRootList() const { return lists_[7]; }
    const std::string& GetShareAdminList() const { return lists_[8]; }

    const std::vector<net::NetResource>& entries() const { return entries_; }

private:
    void readAll(std::intptr_t handle);
    void GroupByDisplayType();
    void ReadLocalNames();

    net::ResourceEnumPort& port_;
    std::int32_t resourceType_ = 1;  // disk resources
    std::string userName_;
    std::string machineName_;
    std::string lists_[10];
    std::string printerList_;
    std::vector<net::NetResource> entries_;
};

// The server names of a server list for the dialog's list: "localhost" first,
// then each non-empty piece without its two leading characters (the
// backslashes of a network name), in the list's order.
std::vector<std::string> serverChoices(const std::string& serverList);

}  // namespace qm::altapoint::ap7
