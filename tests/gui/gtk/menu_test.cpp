// Menus built from descriptions against an in-memory menu system: what each menu holds, the
// accelerators of the keys, and how chosen items reach the window's delegate.

#include "gui/gtk/MenuHandler.h"
#include "gui/gtk/SMenuBar.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/VWindowDelegate.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VCtrl;
using VFoundation::SString;

namespace {

// --- The stand-in menu system ---

struct StandInItem {
    // The kind decides who sees an item: tag lookup, routing and choosing act on kCommand alone,
    // and lookup by title skips kSeparator.
    enum Kind { kSeparator, kCommand, kSubmenu };
    StandInItem(Kind itemKind, std::string itemTitle) : kind(itemKind), title(std::move(itemTitle)) {}

    Kind kind;
    std::string title;
    // Separators and submenus keep 0, so a tag says something only together with kind.
    int tag = 0;
    bool checked = false;
    bool enabled = true;
    MenuAccelerator accelerator;
    // Null for commands and separators. The elaborated name declares the struct in this namespace
    // ahead of its definition, which has to come later because it holds a vector of StandInItem.
    std::shared_ptr<struct StandInMenuData> submenu;
    // Stays empty until RouteItems reaches the item; an item appended after that has no route and
    // reports to nobody when chosen.
    MenuActivation route;
};

// Jointly owned by the views of the menu and by the parent's item, so it outlives any single
// StandInMenu.
struct StandInMenuData {
    std::string title;
    std::vector<StandInItem> items;
};

// A menu is a view of shared data, so submenus handed out by lookups see the same items.
class StandInMenu : public INativeMenu {
public:
    explicit StandInMenu(std::shared_ptr<StandInMenuData> data) : m_data(std::move(data)) {}

    int GetItemCount() const override { return static_cast<int>(m_data->items.size()); }
    void AppendSeparator() override { m_data->items.emplace_back(StandInItem::kSeparator, "---"); }
    void AppendItem(const SString& title, int tag, bool checked, const MenuAccelerator& accelerator) override
    {
        // The reference is good only until the vector grows again, so the fields are filled in at
        // once.
        StandInItem& item = m_data->items.emplace_back(StandInItem::kCommand, title.c_str());
        item.tag = tag;
        item.checked = checked;
        item.accelerator = accelerator;
    }
    void AppendSubmenu(const SString& title, INativeMenu* submenu) override
    {
        // Only the shared data is kept, not the submenu object, so the caller may destroy its
        // INativeMenu afterwards. A pointer that is null or of another type leaves an item without
        // a submenu.
        StandInItem& item = m_data->items.emplace_back(StandInItem::kSubmenu, title.c_str());
        if (auto* standIn = dynamic_cast<StandInMenu*>(submenu))
            item.submenu = standIn->m_data;
    }
    bool SetItemTitle(int tag, const SString& title) override
    {
        StandInItem* item = Find(tag);
        // The comma makes the result true even when the new title is empty; a tag not found at
        // this level gives false.
        return item && (item->title = title.c_str(), true);
    }
    bool SetItemEnabled(int tag, bool enabled) override
    {
        // Like the title, this looks only at the menu's own command items; one in a submenu is
        // changed through that submenu's own object.
        StandInItem* item = Find(tag);
        return item && (item->enabled = enabled, true);
    }
    std::unique_ptr<INativeMenu> GetSubmenuAt(int index) override
    {
        // A negative index, one past the end and an item without a submenu all give null.
        if (index < 0 || index >= GetItemCount() || !m_data->items[index].submenu)
            return nullptr;
        // The new object is another view of the same data, so changes made through it show in this
        // menu too.
        return std::make_unique<StandInMenu>(m_data->items[index].submenu);
    }
    std::unique_ptr<INativeMenu> GetSubmenuOfItem(const SString& title) override
    {
        // The first item with the title ends the search, even if it has no submenu: a plain
        // command called "Preferences" therefore gives null.
        for (StandInItem& item : m_data->items) {
            if (item.kind != StandInItem::kSeparator && title == item.title.c_str())
                return item.submenu ? std::make_unique<StandInMenu>(item.submenu) : nullptr;
        }
        return nullptr;
    }
    void RouteItems(const MenuActivation& activation) override
    {
        // Each command gets its own copy of the activation, replacing any earlier one, and
        // submenus are walked through temporary views. Only items present at the time of the call
        // are reached.
        for (StandInItem& item : m_data->items) {
            if (item.kind == StandInItem::kCommand)
                item.route = activation;
            else if (item.submenu)
                StandInMenu(item.submenu).RouteItems(activation);
        }
    }

    // What a user does: chooses the enabled command item with the tag, at any depth.
    bool Choose(int tag) { return Choose(*m_data, tag); }

    // Tests compare the address of this data to prove that two menu objects show the same menu.
    StandInMenuData& Data() { return *m_data; }
    // Uses at(), so a wrong index throws and fails the test instead of reading past the items.
    const StandInItem& Item(size_t index) const { return m_data->items.at(index); }

private:
    // Searches this level only and returns the first match. Checking the kind keeps tag 0 from
    // matching a separator. The pointer is good until an item is added.
    StandInItem* Find(int tag)
    {
        for (StandInItem& item : m_data->items) {
            if (item.kind == StandInItem::kCommand && item.tag == tag)
                return &item;
        }
        return nullptr;
    }
    // Searches depth first in item order. A disabled item does not match, so the search goes on
    // past it and ends in false if nothing else carries the tag.
    static bool Choose(StandInMenuData& data, int tag)
    {
        for (StandInItem& item : data.items) {
            if (item.kind == StandInItem::kCommand && item.tag == tag && item.enabled) {
                // An item without a route still counts as chosen. Tests therefore need the
                // delegate's record, not the result of Choose, to tell whether a command was
                // delivered.
                if (item.route)
                    item.route(tag);
                return true;
            }
            if (item.submenu && Choose(*item.submenu, tag))
                return true;
        }
        return false;
    }

    std::shared_ptr<StandInMenuData> m_data;
};

// Installs itself as the native menu system for as long as it lives and clears the setting at its
// end, so only one may exist at a time and it must outlive the menus made through it.
class StandInMenuSystem : public INativeMenuSystem {
public:
    StandInMenuSystem() { SetNativeMenuSystem(this); }
    ~StandInMenuSystem() override { SetNativeMenuSystem(nullptr); }

    std::unique_ptr<INativeMenu> CreateMenu(const SString& title) override
    {
        // Counts only menus made through this call; mainMenu is a member and is not included.
        ++menusCreated;
        return std::make_unique<StandInMenu>(std::make_shared<StandInMenuData>(StandInMenuData{title.c_str(), {}}));
    }
    // Clearing hasMainMenu imitates a system with no main menu, while mainMenu itself stays
    // available for checks.
    INativeMenu* GetMainMenu() override { return hasMainMenu ? &mainMenu : nullptr; }

    StandInMenu mainMenu{std::make_shared<StandInMenuData>()};
    bool hasMainMenu = true;
    int menusCreated = 0;
};

// --- The window's side ---

struct RecordingDelegate : VWindowDelegate {
    // Keeps the window along with the id, so a command reported for the wrong window would show as
    // well.
    void MenuCommand(VWindow* window, int commandId) override { commands.push_back({window, commandId}); }
    std::vector<std::pair<VWindow*, int>> commands;
};

// The menus the main window describes, with a submenu added to reach every kind of item.
std::vector<MenuDescription> DescribeMenus()
{
    std::vector<MenuDescription> menus(2);
    menus[0].title = "Products";
    // The title "---" makes a separator. After the key, the flags stand for Shift, Ctrl and Alt in
    // that order, which is not the parameter order of AcceleratorForKey: false, true on 'O' gives
    // Ctrl+O.
    menus[0].items = {
        {"Refresh Products List...", 1008},
        {"---", 0},
        {"Open Download Ticket", 1011, 'O', false, true},
    };
    menus[1].title = "View";
    // "All" sets the first and third flags, giving Shift+Alt+A. "No keys" sets all four flags but
    // has key -1, so no accelerator may come out.
    menus[1].items = {
        {"Downloads", 1005, 'D', false, true},
        {"More",
         {
             {"Back", 2001, 37, false, true},
             {"All", 2002, 65, true, false, true},
             {"No keys", 2003, -1, true, true, true, true},
         }},
    };
    return menus;
}

// Members are destroyed in reverse order: the bar goes first, then the window and its delegate,
// and the menu system last, when nothing uses it any more.
class Menus : public testing::Test {
protected:
    Menus()
    {
        window.SetDelegate(&delegate);
        // The application menu comes first, as the resource menus would.
        applicationMenu = system.CreateMenu("Zarn Pellucor");
        // The item is added straight to the native menu, not through a description, so SMenuBar
        // does not know it.
        applicationMenu->AppendItem("About Zarn Pellucor", 1001, false, {});
        system.mainMenu.AppendSubmenu("Zarn Pellucor", applicationMenu.get());
        // Forgets the application menu made above, so the tests count only what the bar creates.
        system.menusCreated = 0;
        bar.window = &window;
        // Create() is left to each test, which can then change the menus before the bar is built.
        bar.menus = DescribeMenus();
    }

    // The menu must have a native StandInMenu, because the cast result is dereferenced unchecked;
    // the bar's root, which has none, must not be passed.
    StandInMenu& Native(VAppMenu* menu) { return *dynamic_cast<StandInMenu*>(menu->GetNativeMenu()); }

    StandInMenuSystem system;
    std::unique_ptr<INativeMenu> applicationMenu;
    RecordingDelegate delegate;
    VWindow window;
    SMenuBar bar;
};

using Commands = std::vector<std::pair<VWindow*, int>>;

} // namespace

TEST(MenuAccelerators, KeysBecomeAccelerators)
{
    // The control argument becomes Super and command becomes Ctrl. Letters come out as lower-case
    // key symbols whatever their case: 65 gives GDK_KEY_a, and 'O' with shift gives GDK_KEY_o plus
    // GDK_SHIFT_MASK.
    const struct {
        int key;
        bool shift, control, option, command;
        MenuAccelerator accelerator;
    } cases[] = {
        {37, false, false, false, true, {GDK_KEY_Left, GDK_CONTROL_MASK}},
        {38, false, false, false, false, {GDK_KEY_Up, 0}},
        {39, true, false, false, false, {GDK_KEY_Right, GDK_SHIFT_MASK}},
        {40, false, true, false, false, {GDK_KEY_Down, GDK_SUPER_MASK}},
        {46, false, false, true, false, {GDK_KEY_Delete, GDK_MOD1_MASK}},
        {65, false, false, false, true, {GDK_KEY_a, GDK_CONTROL_MASK}},
        {'O', true, false, true, true, {GDK_KEY_o, GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_CONTROL_MASK}},
        {'q', false, false, false, true, {GDK_KEY_q, GDK_CONTROL_MASK}},
        {'1', false, false, false, true, {GDK_KEY_1, GDK_CONTROL_MASK}},
        {13, false, false, false, true, {GDK_KEY_Return, GDK_CONTROL_MASK}},
        {-1, true, true, true, true, {}}, // no key: no modifiers either
        {0, false, false, false, true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AcceleratorForKey(c.key, c.shift, c.control, c.option, c.command), c.accelerator) << "key " << c.key;
    }
}

TEST_F(Menus, DescriptionsBuildMenusAfterTheApplicationMenu)
{
    bar.Create();

    // The application menu hung up by the fixture, then Products and View.
    ASSERT_EQ(system.mainMenu.GetItemCount(), 3);
    EXPECT_EQ(system.mainMenu.Item(1).title, "Products");
    EXPECT_EQ(system.mainMenu.Item(2).title, "View");
    EXPECT_EQ(system.menusCreated, 3) << "Products, View and the submenu More; the root has none";
    EXPECT_EQ(bar.root->GetNativeMenu(), nullptr);
    EXPECT_EQ(bar.root->GetItemCount(), 0);

    VAppMenu* products = bar.menus[0].menu.get();
    ASSERT_NE(products, nullptr);
    // The same address means that the main menu shows the very menu the VAppMenu fills, not a
    // copy.
    EXPECT_EQ(system.mainMenu.Item(1).submenu.get(), &Native(products).Data());
    EXPECT_EQ(products->GetItemCount(), 3) << "the separator counts";
    const StandInMenu& productsMenu = Native(products);
    ASSERT_EQ(productsMenu.GetItemCount(), 3);
    EXPECT_EQ(productsMenu.Item(0).kind, StandInItem::kCommand);
    EXPECT_EQ(productsMenu.Item(0).tag, 1008);
    EXPECT_TRUE(productsMenu.Item(0).accelerator.IsNone());
    EXPECT_EQ(productsMenu.Item(1).kind, StandInItem::kSeparator);
    EXPECT_EQ(productsMenu.Item(1).tag, 0);
    EXPECT_EQ(productsMenu.Item(2).tag, 1011);
    EXPECT_EQ(productsMenu.Item(2).accelerator, (MenuAccelerator{GDK_KEY_o, GDK_CONTROL_MASK}));

    VAppMenu* view = bar.menus[1].menu.get();
    EXPECT_EQ(view->GetItemCount(), 1) << "a submenu is not a counted item";
    const StandInMenu& viewMenu = Native(view);
    ASSERT_EQ(viewMenu.GetItemCount(), 2);
    EXPECT_EQ(viewMenu.Item(1).kind, StandInItem::kSubmenu);
    EXPECT_EQ(viewMenu.Item(1).title, "More");
    VAppMenu* more = bar.menus[1].items[1].submenu.get();
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(viewMenu.Item(1).submenu.get(), &Native(more).Data());
    const StandInMenu& moreMenu = Native(more);
    ASSERT_EQ(moreMenu.GetItemCount(), 3);
    // Key 37 with the second flag set is Ctrl+Left.
    EXPECT_EQ(moreMenu.Item(0).accelerator, (MenuAccelerator{GDK_KEY_Left, GDK_CONTROL_MASK}));
    EXPECT_EQ(moreMenu.Item(1).accelerator, (MenuAccelerator{GDK_KEY_a, GDK_SHIFT_MASK | GDK_MOD1_MASK}));
    EXPECT_TRUE(moreMenu.Item(2).accelerator.IsNone());
    EXPECT_EQ(moreMenu.Item(2).accelerator.modifiers, 0u);
}

TEST_F(Menus, ChosenItemsReachTheDelegate)
{
    bar.Create();
    StandInMenu& products = Native(bar.menus[0].menu.get());
    StandInMenu& more = Native(bar.menus[1].items[1].submenu.get());

    EXPECT_TRUE(products.Choose(1011));
    EXPECT_TRUE(more.Choose(2001));
    // Chosen from the top, the tag is found two levels down, in View and then More, so nested
    // items must have been routed too.
    EXPECT_TRUE(system.mainMenu.Choose(2003));
    EXPECT_EQ(delegate.commands, (Commands{{&window, 1011}, {&window, 2001}, {&window, 2003}}));

    // Without a delegate nothing is reported.
    window.SetDelegate(nullptr);
    // The item is still found and enabled, so Choose gives true; only the delegate's count shows
    // that the command went nowhere.
    EXPECT_TRUE(products.Choose(1008));
    window.SetDelegate(&delegate);
    EXPECT_EQ(delegate.commands.size(), 3u);

    // Once the handler is gone the items report to nobody.
    bar.handler.reset();
    // The native items still hold their routes here, so calling one has to stay harmless after the
    // handler has been destroyed.
    EXPECT_TRUE(products.Choose(1011));
    EXPECT_EQ(delegate.commands.size(), 3u);
}

TEST_F(Menus, ItemsAreRetitledAndEnabledByTag)
{
    bar.Create();
    VAppMenu* products = bar.menus[0].menu.get();
    StandInMenu& native = Native(products);

    products->SetItemEnabled(1011, false);
    products->SetItemTitle(1008, "Rescan");
    products->SetItemEnabled(0, false); // the separator carries no tag
    // A tag that no item carries is ignored: no error comes back, and the checks below find the
    // other items as they were.
    products->SetItemTitle(4242, "nobody");
    EXPECT_FALSE(native.Item(2).enabled);
    EXPECT_EQ(native.Item(0).title, "Rescan");
    EXPECT_TRUE(native.Item(0).enabled);
    EXPECT_FALSE(native.Choose(1011)) << "a disabled item cannot be chosen";
    products->SetItemEnabled(1011, true);
    EXPECT_TRUE(native.Choose(1011));
    EXPECT_EQ(delegate.commands, (Commands{{&window, 1011}}));

    // The menu-bar root has no native menu: it only counts.
    bar.root->AddItem("Counted", 77, false, 'C', false, false, false, true);
    bar.root->SetItemEnabled(77, false);
    // The item was counted although there is no native menu to hold it, and disabling it left the
    // count alone.
    EXPECT_EQ(bar.root->GetItemCount(), 1);
}

TEST_F(Menus, PreferencesSubmenuOfTheApplicationMenuIsRouted)
{
    // The submenu is in place before Create(), because routing reaches only the items that exist
    // when it runs.
    auto preferences = system.CreateMenu("Preferences");
    preferences->AppendItem("General", 1000, false, {});
    applicationMenu->AppendSubmenu("Preferences", preferences.get());

    bar.Create();
    EXPECT_TRUE(system.mainMenu.Choose(1000));
    EXPECT_TRUE(system.mainMenu.Choose(1001)) << "the application menu's own items stay unrouted";
    // Both choices were accepted, but only 1000 was delivered: 1001 has no route.
    EXPECT_EQ(delegate.commands, (Commands{{&window, 1000}}));
}

TEST_F(Menus, MissingLinksRegisterNothing)
{
    // No handler; an application menu without "Preferences", or whose "Preferences" has no
    // submenu; no main menu at all.
    CocoaRegisterPreferencesMenu(nullptr);
    // The handler comes back as a void pointer owned by the test, which deletes it below through
    // its real type.
    void* handler = CocoaCreateMenuHandler(&window);
    CocoaRegisterPreferencesMenu(handler);
    applicationMenu->AppendItem("Preferences", 1000, false, {});
    CocoaRegisterPreferencesMenu(handler);
    // The item exists, so it can be chosen, but it is a command without a submenu and got no
    // route.
    EXPECT_TRUE(system.mainMenu.Choose(1000));
    EXPECT_TRUE(delegate.commands.empty());
    system.hasMainMenu = false;
    CocoaRegisterPreferencesMenu(handler);
    CocoaRegisterAppMenu(nullptr, nullptr);
    CocoaRegisterAppMenu(handler, nullptr);
    delete static_cast<Pellucor_MenuHandler*>(handler);

    // Without a main menu, a menu meant for it is made but hangs nowhere.
    VAppMenu orphan("Orphan", &window, true);
    EXPECT_NE(orphan.GetNativeMenu(), nullptr);
    // Only the application menu from the fixture is there; the orphan was not added.
    EXPECT_EQ(system.mainMenu.GetItemCount(), 1);
}
