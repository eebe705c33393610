/*
 * Checks the network walk of cNetworkEnum against a network kept in memory, so that the order of
 * opens, partial reads and closed handles can be asserted exactly. Each test fills the fake's
 * children, hands the fake to the walk and calls Reset, which does the enumeration; the getters
 * then return the names it filed, each ended by "|". The fake's counters and logs show how the
 * walk used the port.
 */
#include "altapoint/ap7/network_enum.h"

#include <gtest/gtest.h>

#include <map>

namespace qm::altapoint::ap7 {
namespace {

using net::NetResource;

NetResource resource(const char* name, std::int32_t displayType, bool container) {
    NetResource r;
    r.remoteName = name;
    r.displayType = displayType;
    r.usage = container ? net::kUsageContainer : 1;
    return r;
}

// A network held in memory: the children of each container (by remote name;
// "" is the top), read out `perRead` at a time with "more data" between.
class FakeNetwork : public net::ResourceEnumPort {
public:
    std::map<std::string, std::vector<NetResource>> children;
    std::size_t perRead = 100;
    bool stallWithMoreData = false;  // answers "more data" with no entry
    std::vector<std::string> opened;
    int openHandles = 0;
    std::vector<std::int32_t> types;

    std::optional<std::intptr_t> open(std::int32_t scope, std::int32_t type, std::int32_t usage,
                                      const NetResource* parent) override {
        const std::string name = parent ? parent->remoteName : "";
        // Logged before the lookup, so types also holds opens that are refused, while opened and
        // openHandles count only those that succeed.
        types.push_back(type);
        if (!children.count(name))
            return std::nullopt;
        opened.push_back(name);
        reads_[++handle_] = {name, 0};
        ++openHandles;
        return handle_;
    }
    Read read(std::intptr_t handle, std::int32_t, std::int32_t) override {
        // Bound by reference, so advancing position here is what lets the next read of the same
        // handle go on where this one stopped.
        auto& [name, position] = reads_[handle];
        if (stallWithMoreData)
            return {net::kResultMoreData, {}};
        const auto& all = children[name];
        Read r;
        while (position < all.size() && r.entries.size() < perRead)
            r.entries.push_back(all[position++]);
        // With perRead 1 and three children, the reads answer more data, more data, success, one
        // entry each.
        r.result = position < all.size() ? net::kResultMoreData : net::kResultSuccess;
        return r;
    }
    // Only the balance is kept: zero after a walk means as many closes as successful opens.
    void close(std::intptr_t) override { --openHandles; }
    std::optional<std::string> userName() override { return "clerk"; }
    std::optional<std::string> machineName() override { return "FRONTDESK"; }

private:
    std::intptr_t handle_ = 0;
    std::map<std::intptr_t, std::pair<std::string, std::size_t>> reads_;
};

TEST(NetworkEnum, WalksBreadthFirstAndFilesNamesByDisplayType) {
    FakeNetwork network;
    network.perRead = 1;  // every container read in several parts
    network.children[""] = {resource("Microsoft Network", 6, true)};
    // Display type 12 goes into none of the lists checked below, yet ODD is still opened as a
    // container, which is how GAMMA is found.
    network.children["Microsoft Network"] = {resource("OFFICE", 1, true), resource("CLINIC", 1, true),
                                             resource("ODD", 12, true)};
    network.children["OFFICE"] = {resource("\\\\ALPHA", 2, true), resource("\\\\BETA", 2, false)};
    // The same name as under OFFICE but not a container: it is listed a second time, while ALPHA
    // is opened only once.
    network.children["CLINIC"] = {resource("\\\\ALPHA", 2, false)};
    network.children["\\\\ALPHA"] = {resource("\\\\ALPHA\\data", 3, false), resource("", 3, false)};
    network.children["ODD"] = {resource("\\\\GAMMA", 2, false)};

    cNetworkEnum walk(network);
    walk.Reset();
    EXPECT_EQ(walk.GetServerList(), "\\\\ALPHA|\\\\BETA|\\\\ALPHA|\\\\GAMMA|");
    EXPECT_EQ(walk.GetDomainList(), "OFFICE|CLINIC|");
    EXPECT_EQ(walk.GetNetworkList(), "Microsoft Network|");
    // The share with an empty name still adds its separator, hence the double bar at the end.
    EXPECT_EQ(walk.GetShareList(), "\\\\ALPHA\\data||");
    EXPECT_EQ(walk.GetPrinterList(), "");
    EXPECT_EQ(walk.GetLocalUserName(), "clerk");
    EXPECT_EQ(walk.GetLocalMachineName(), "FRONTDESK");
    // One at the top, three below it, two in OFFICE, one each in CLINIC and ODD, and two in ALPHA.
    EXPECT_EQ(walk.entries().size(), 10u);
    EXPECT_EQ(network.openHandles, 0);  // each opened enumeration closed once
    EXPECT_EQ(network.opened, (std::vector<std::string>{"", "Microsoft Network", "OFFICE", "CLINIC", "ODD",
                                                         "\\\\ALPHA"}));
    // localhost comes first, the leading backslashes are dropped, and the repeated ALPHA stays.
    EXPECT_EQ(serverChoices(walk.GetServerList()),
              (std::vector<std::string>{"localhost", "ALPHA", "BETA", "ALPHA", "GAMMA"}));

    // The lists grow with every walk; print resources are asked for by type.
    walk.SetResourceType(2);
    walk.Reset();
    EXPECT_EQ(network.types.back(), 2);
}

TEST(NetworkEnum, FewerThanTwoResourcesOrNoNetworkFileNothing) {
    FakeNetwork one;
    one.children[""] = {resource("\\\\ALONE", 2, false)};
    cNetworkEnum walk(one);
    walk.Reset();
    EXPECT_EQ(walk.entries().size(), 1u);
    // The lone server is kept as an entry, but neither the lists nor the user name are filled,
    // although the fake would answer "clerk".
    EXPECT_EQ(walk.GetServerList(), "");
    EXPECT_EQ(walk.GetLocalUserName(), "");

    net::SystemResourceEnum system;
    cNetworkEnum none(system);
    none.Reset();
    EXPECT_TRUE(none.entries().empty());
    EXPECT_EQ(serverChoices(none.GetServerList()), std::vector<std::string>{"localhost"});
}

TEST(NetworkEnum, AReadReportingMoreDataWithoutAnEntryEndsThatEnumeration) {
    FakeNetwork network;
    network.children[""] = {resource("\\\\ALPHA", 2, false)};
    network.stallWithMoreData = true;
    cNetworkEnum walk(network);
    walk.Reset();  // returns
    EXPECT_TRUE(walk.entries().empty());
    EXPECT_EQ(network.openHandles, 0);
}

}  // namespace
}  // namespace qm::altapoint::ap7
