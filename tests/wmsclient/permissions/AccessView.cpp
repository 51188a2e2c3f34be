/*
 * Describes the menu and navigator of the main window as lists of names, in two ways: an expected
 * view computed from a literal rights table, and the actual view read from the live window. The
 * table text is parsed once by functions(), and the expected-view builders walk those rows in
 * table order, adding what a set of IDs grants. Every view passes its names through sorted(), so
 * an expected and an actual view can be compared with ==, and differenceFrom() names what
 * deviates. The remaining helpers install the hooks a test window needs and tear that window down
 * in order.
 */
#include "AccessView.h"

#include "wmsclient/mainwindow/MainWindowHooks.h"
#include "wmsclient/mainwindow/WMSMain.h"
#include "wmsclient/navigator/mxOutlookBarPro.h"
#include "wmsclient/navigator/SubMain.h"
#include "wmsclient/startup/ShellWiring.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// header, top-level menu: function ID, menu item, button; ...
const char16_t *const rightsTable[] = {
    u"Btn_SysInfo N5: 0010-0010 N10 Btnmx_Sysinfo; 0010-0040 N12 Btn_WSMSYS; "
    u"0010-0030 N34 Btn_UserGroup; 0010-0020 N35 Btn_Users; 0010-0050 N18 btn_UnLock",
    u"Btnmx_KWXZ N1: 0020-0010 N14 Btnmx_Guige1; 0020-0020 N15 Btnmx_Guige2; "
    u"0020-0030 N38 Btnmx_COUNTRY; 0020-0040 N39 Btnmx_AREA; 0020-0050 N40 Btnmx_PROVINCE; "
    u"0020-0060 N41 Btnmx_COUNTY; 0020-0070 N42 Btnmx_JXS; 0020-0080 N44 mxButton1; "
    u"0020-0090 N97 mxButton2; 0020-0100 N11 mxButton3",
    u"btn_PROINFO N3: 0030-0010 PLC1 Btnmx_SPList; 0030-0020 PLC2 Btnmx_SPType; "
    u"0030-0030 PLC3 Btnmx_DW; 0030-0040 N110 Btnmx_SpProperty1; 0030-0050 N210 Btnmx_SpProperty2; "
    u"0030-0060 N211 Btnmx_SpProperty3; 0030-0070 N45 Btnmx_SpProperty4; "
    u"0030-0080 N51 Btnmx_SpProperty5; 0030-0090 N61 Btnmx_SpProperty6; "
    u"0030-0100 N71 Btnmx_SpProperty7; 0030-0110 N81 Btnmx_SpProperty8",
    u"btn_CKINFO N4: 0040-0010 N21 Btnmx_CK; 0040-0020 N56 Btnmx_KW; 0040-0030 N22 Btnmx_BUILD; "
    u"0040-0040 N32 Btnmx_FLOOR; 0040-0050 N46 Btnmx_SHELF; 0040-0120 N54 Btn_BatchSheetKW; "
    u"0040-0060 N47 Btnmx_KWGG; 0040-0070 N48 Btnmx_KWXZ; 0040-0080 N49 btnmx_KWGGDLMX; "
    u"0040-0090 N50 Btnmx_BOXGG; 0040-0100 N52 Btnmx_BOX; 0040-0110 N53 Btnmx_BOXGGMX",
    u"btn_RK N6: 0050-0020 N24 Btn_RKNotList; 0050-0040 N62 btn_BillCheckList; "
    u"0050-0050 N63 btnRKCBTotal; 0050-0060 N64 Btn_InDistribution; "
    u"0050-0070 N65 Btn_BillKWListFrm; 0050-0080 N67 Btn_KWDesign",
    u"Btn_CK N7: 0060-0010 N72 Btn_CKNotList; 0060-0020 N73 Btn_PickOrders; "
    u"0060-0030 N74 Btn_PickOrdersTask; 0060-0040 N75 btn_KWXJD; 0060-0050 N76 Btn_SPJYList; "
    u"0060-0060 N77 Btn_SPCKList",
    u"Btn_TH N69: 0070-0010 N88 Btn_THNotList; 0070-0030 N89 Btn_THFixList; "
    u"0070-0020 N2 Btn_THCheckList; 0070-0050 N91 Btn_THList; 0070-0040 N16 Btn_THForUpList; "
    u"0070-0060 N17 Btn_THRejectList",
    u"btn_KWOPERATION N70: 0080-0060 N78 BTN_KTOP; 0080-0010 N79 Btn_CKPD; 0080-0080 N68 Btn_CP; "
    u"0080-0020 N80 Btn_YKD; 0080-0030 N82 btn_CKTZD; 0080-0040 N83 mxButton1; "
    u"0080-0050 N86 mxButton2; 0080-0070 N60 mxButton3",
    u"BTN_Report N94: 9200-0000 N95 Btn_MagTB; 9000-0000 N96 btn_ReportView",
};

// Shown whatever the list holds.
const QStringList sharedMenu =
    QStringLiteral(u"N5 N1 N3 N4 N6 N7 N69 N70 N94 N8 N33 N25 N19 "
                   u"N13 N36 N43 N20 N55 N59 N57 N58 N66 N92 N93 N84 N85 N87 N28 "
                   u"RFID1 N98 N37 N9 N26 N27 N29 N30 N31 ShowMySpace")
        .split(u' ');
// These two buttons have no row in rightsTable, so no function ID controls them and the view
// builders add them unconditionally.
const QStringList sharedButtons{u"Btn_SysInfo/Btn_UpdateDat"_s, u"Btn_SysInfo/btn_MyCKDM"_s};
// The menu items of rows 0030-0040 to 0030-0110. Granting at least one of them keeps RFID1 in the
// menu.
const QStringList propertyItems = QStringLiteral(u"N110 N210 N211 N45 N51 N61 N71 N81").split(u' ');

// Works on its own copy. Duplicates must go because grantedView() appends a header once per
// granted function, while the window reports it once.
QStringList sorted(QStringList list)
{
    list.removeDuplicates();
    list.sort();
    return list;
}

// Walks the menu tree depth first. With visibleOnly set, each action is judged by its own flag
// alone, so a visible item inside a hidden menu is still listed.
QStringList namedMenuItems(const QList<QAction *> &actions, bool visibleOnly)
{
    QStringList names;
    for (QAction *action : actions) {
        if (!action->objectName().isEmpty() && (!visibleOnly || action->isVisible()))
            names << action->objectName();
        // The descent does not depend on the test above, so submenus of unnamed or hidden actions
        // are searched too.
        if (action->menu())
            names << namedMenuItems(action->menu()->actions(), visibleOnly);
    }
    return names;
}

// Gives null when the window has no navigator or one of another type, so callers check the result
// before using it.
TmxOutlookBarPro *bar(const TWMSMainFrm &frm)
{
    auto *navigator = qobject_cast<TSubMfrm *>(frm.navigator());
    return navigator ? navigator->mxOutlookBarPro : nullptr;
}

} // namespace

QString AccessView::describe() const
{
    return u"menu: %1\nheaders: %2\nbuttons: %3"_s.arg(menuItems.join(u' '), headers.join(u' '),
                                                       buttons.join(u' '));
}

// Compares by membership only. Having "N5 N1" where "N5 N3" is wanted gives "hidden but wanted
// [N3], shown but unwanted [N1]"; order and repetition do not appear in the text.
QString AccessView::differenceFrom(const AccessView &wanted) const
{
    const auto diff = [](const QStringList &have, const QStringList &want) {
        QStringList missing, extra;
        for (const QString &name : want)
            if (!have.contains(name))
                missing << name;
        for (const QString &name : have)
            if (!want.contains(name))
                extra << name;
        return u"hidden but wanted [%1], shown but unwanted [%2]"_s.arg(missing.join(u' '),
                                                                        extra.join(u' '));
    };
    return u"menu: %1\nheaders: %2\nbuttons: %3"_s.arg(diff(menuItems, wanted.menuItems),
                                                       diff(headers, wanted.headers),
                                                       diff(buttons, wanted.buttons));
}

namespace AccessTable {

const QList<Function> &functions()
{
    // Parsed on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<Function> all = [] {
        QList<Function> rows;
        for (const char16_t *line : rightsTable) {
            const QString text = QString::fromUtf16(line);
            // The part before the colon holds two words: "Btn_SysInfo N5" gives header Btn_SysInfo
            // and top-level menu N5, shared by all entries of the line.
            const QStringList head = text.section(u':', 0, 0).split(u' ');
            const QStringList entries = text.section(u':', 1).split(u';');
            for (const QString &entry : entries) {
                // simplified() drops the blank left after each semicolon. Every entry needs
                // exactly this order of ID, menu item and button, since the words are picked by
                // position.
                const QStringList f = entry.simplified().split(u' ');
                rows.append({f[0], head[0], head[1], f[1], f[2]});
            }
        }
        return rows;
    }();
    return all;
}

// Keeps the order of first appearance. grantedView() relies on the first name being the system
// settings group.
QStringList headerNames()
{
    QStringList names;
    for (const Function &f : functions())
        if (!names.contains(f.header))
            names << f.header;
    return names;
}

// The header prefix is needed because button names repeat: mxButton1 exists under both Btnmx_KWXZ
// and btn_KWOPERATION.
QStringList allButtons()
{
    QStringList names = sharedButtons;
    for (const Function &f : functions())
        names << f.header + u'/' + f.button;
    return sorted(names);
}

// Starts with all top-level menus present and takes the unused ones away at the end. For 0030-0040
// alone it adds N110 and its button, keeps N5, N3 and RFID1, and removes the other seven top-level
// menus.
AccessView grantedView(const QSet<QString> &ids)
{
    AccessView view{sharedMenu, {headerNames().first()}, sharedButtons};
    bool anyProperty = false;
    QSet<QString> headersUsed;
    for (const Function &f : functions()) {
        // Whole IDs are compared, so a partial ID grants nothing.
        if (!ids.contains(f.id))
            continue;
        view.menuItems << f.menuItem;
        view.buttons << f.header + u'/' + f.button;
        view.headers << f.header;
        headersUsed << f.header;
        anyProperty = anyProperty || propertyItems.contains(f.menuItem);
    }
    // A group without a granted function disappears from the menu and the navigator; the
    // system settings always stay.
    for (const Function &f : functions())
        if (f.header != headerNames().first() && !headersUsed.contains(f.header))
            view.menuItems.removeAll(f.menu);
    if (!anyProperty)
        view.menuItems.removeAll(u"RFID1"_s);
    return {sorted(view.menuItems), sorted(view.headers), sorted(view.buttons)};
}

// Starts with every header and keeps all top-level menus and RFID1, because the collapsing step is
// not reached. An ID that is not in the table stops nothing, and all rows are then considered.
AccessView stoppedView(const QSet<QString> &ids, const QString &stopId)
{
    AccessView view{sharedMenu, headerNames(), sharedButtons};
    for (const Function &f : functions()) {
        // Checked before the grant, so the stopping row itself contributes nothing even when its
        // ID is held.
        if (f.id == stopId)
            break;
        if (ids.contains(f.id)) {
            view.menuItems << f.menuItem;
            view.buttons << f.header + u'/' + f.button;
        }
    }
    return {sorted(view.menuItems), sorted(view.headers), sorted(view.buttons)};
}

// Menu names come from the window itself with visibility ignored, headers and buttons from the
// table. A navigator button outside the table therefore shows up as unwanted.
AccessView everything(const TWMSMainFrm &frm)
{
    return {sorted(namedMenuItems(frm.mm1->actions(), false)), sorted(headerNames()), allButtons()};
}

} // namespace AccessTable

AccessView CurrentView(const TWMSMainFrm &frm)
{
    AccessView view;
    view.menuItems = sorted(namedMenuItems(frm.mm1->actions(), true));
    TmxOutlookBarPro *navigatorBar = bar(frm);
    // Without a navigator the menu part is still reported, with headers and buttons left empty.
    if (!navigatorBar)
        return view;
    const auto headers = navigatorBar->headers();
    for (TmxHeader *h : headers) {
        const QString name = h->headerButton()->objectName();
        // isHidden() reflects the widget's own state, whereas isVisible() would also be false
        // whenever a parent is not on screen.
        if (!h->isHidden())
            view.headers << name;
        // Read for hidden headers as well, so a button left showing inside a hidden group is still
        // found.
        const auto buttons = h->buttons();
        for (QToolButton *b : buttons)
            if (!b->isHidden())
                view.buttons << name + u'/' + b->objectName();
    }
    view.headers = sorted(view.headers);
    view.buttons = sorted(view.buttons);
    return view;
}

QToolButton *NavigatorButton(const TWMSMainFrm &frm, const QString &header, const QString &button)
{
    TmxOutlookBarPro *navigatorBar = bar(frm);
    return navigatorBar ? navigatorBar->button(header, button) : nullptr;
}

void DeleteMainWindow(std::unique_ptr<TWMSMainFrm> &frm)
{
    // An empty pointer is accepted, and deleting a null navigator does nothing, so this also works
    // after a setup that ended early.
    if (frm)
        delete frm->navigator();
    frm.reset();
}

void InstallAccessTestHooks()
{
    mainWindowHooks() = MainWindowHooks{};
    InstallShellHooks();
    // This must be a copy: the next statement clears the global hooks, and the two wanted entries
    // are then taken from here.
    const MainWindowHooks shell = mainWindowHooks();
    mainWindowHooks() = MainWindowHooks{};
    mainWindowHooks().createNavigator = shell.createNavigator;
    mainWindowHooks().applyPermissions = shell.applyPermissions;
}
