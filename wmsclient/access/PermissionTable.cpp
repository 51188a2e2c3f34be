/*
 * Holds the fixed tables that tie function IDs to menu items and navigator buttons, and hands them
 * out as spans. Each header entry points at its own row array, so a button name is read together
 * with its header. The common lists name entries that need no function ID. The collapse groups
 * repeat menu items from the rows under their top entry, so a change to one table often needs a
 * change to another.
 */
#include "wmsclient/access/PermissionTable.h"

namespace {

const PermissionRow systemRows[] = {
    {"0010-0010", "N10", "Btnmx_Sysinfo"}, {"0010-0040", "N12", "Btn_WSMSYS"},
    {"0010-0030", "N34", "Btn_UserGroup"}, {"0010-0020", "N35", "Btn_Users"},
    {"0010-0050", "N18", "btn_UnLock"},
};

// mxButton1 to mxButton3 occur again in locationRows: mxButton1 goes with N44 here and with N83
// there, so a button name alone does not pick a row.
const PermissionRow basicRows[] = {
    {"0020-0010", "N14", "Btnmx_Guige1"},   {"0020-0020", "N15", "Btnmx_Guige2"},
    {"0020-0030", "N38", "Btnmx_COUNTRY"},  {"0020-0040", "N39", "Btnmx_AREA"},
    {"0020-0050", "N40", "Btnmx_PROVINCE"}, {"0020-0060", "N41", "Btnmx_COUNTY"},
    {"0020-0070", "N42", "Btnmx_JXS"},      {"0020-0080", "N44", "mxButton1"},
    {"0020-0090", "N97", "mxButton2"},      {"0020-0100", "N11", "mxButton3"},
};

const PermissionRow goodsRows[] = {
    {"0030-0010", "PLC1", "Btnmx_SPList"},      {"0030-0020", "PLC2", "Btnmx_SPType"},
    {"0030-0030", "PLC3", "Btnmx_DW"},          {"0030-0040", "N110", "Btnmx_SpProperty1"},
    {"0030-0050", "N210", "Btnmx_SpProperty2"}, {"0030-0060", "N211", "Btnmx_SpProperty3"},
    {"0030-0070", "N45", "Btnmx_SpProperty4"},  {"0030-0080", "N51", "Btnmx_SpProperty5"},
    {"0030-0090", "N61", "Btnmx_SpProperty6"},  {"0030-0100", "N71", "Btnmx_SpProperty7"},
    {"0030-0110", "N81", "Btnmx_SpProperty8"},
};

// The rows do not follow the order of the function IDs: 0040-0120 stands between 0040-0050 and
// 0040-0060. Btnmx_KWXZ is a button here and also the name of the header that holds basicRows.
const PermissionRow warehouseRows[] = {
    {"0040-0010", "N21", "Btnmx_CK"},       {"0040-0020", "N56", "Btnmx_KW"},
    {"0040-0030", "N22", "Btnmx_BUILD"},    {"0040-0040", "N32", "Btnmx_FLOOR"},
    {"0040-0050", "N46", "Btnmx_SHELF"},    {"0040-0120", "N54", "Btn_BatchSheetKW"},
    {"0040-0060", "N47", "Btnmx_KWGG"},     {"0040-0070", "N48", "Btnmx_KWXZ"},
    {"0040-0080", "N49", "btnmx_KWGGDLMX"}, {"0040-0090", "N50", "Btnmx_BOXGG"},
    {"0040-0100", "N52", "Btnmx_BOX"},      {"0040-0110", "N53", "Btnmx_BOXGGMX"},
};

const PermissionRow inboundRows[] = {
    {"0050-0020", "N24", "Btn_RKNotList"},     {"0050-0040", "N62", "btn_BillCheckList"},
    {"0050-0050", "N63", "btnRKCBTotal"},      {"0050-0060", "N64", "Btn_InDistribution"},
    {"0050-0070", "N65", "Btn_BillKWListFrm"}, {"0050-0080", "N67", "Btn_KWDesign"},
};

const PermissionRow outboundRows[] = {
    {"0060-0010", "N72", "Btn_CKNotList"},      {"0060-0020", "N73", "Btn_PickOrders"},
    {"0060-0030", "N74", "Btn_PickOrdersTask"}, {"0060-0040", "N75", "btn_KWXJD"},
    {"0060-0050", "N76", "Btn_SPJYList"},       {"0060-0060", "N77", "Btn_SPCKList"},
};

const PermissionRow returnRows[] = {
    {"0070-0010", "N88", "Btn_THNotList"},   {"0070-0030", "N89", "Btn_THFixList"},
    {"0070-0020", "N2", "Btn_THCheckList"},  {"0070-0050", "N91", "Btn_THList"},
    {"0070-0040", "N16", "Btn_THForUpList"}, {"0070-0060", "N17", "Btn_THRejectList"},
};

const PermissionRow locationRows[] = {
    {"0080-0060", "N78", "BTN_KTOP"},  {"0080-0010", "N79", "Btn_CKPD"},
    {"0080-0080", "N68", "Btn_CP"},    {"0080-0020", "N80", "Btn_YKD"},
    {"0080-0030", "N82", "btn_CKTZD"}, {"0080-0040", "N83", "mxButton1"},
    {"0080-0050", "N86", "mxButton2"}, {"0080-0070", "N60", "mxButton3"},
};

const PermissionRow reportRows[] = {
    {"9200-0000", "N95", "Btn_MagTB"},
    {"9000-0000", "N96", "btn_ReportView"},
};

// The index in this array is what headerAt takes and what a collapse group stores: btn_PROINFO is
// at 2, as in the N3 group. Inserting or moving an entry shifts those positions. Each span takes
// its length from its array, so an added row needs no count.
const PermissionHeader headers[] = {
    {"Btn_SysInfo", "N5", systemRows}, {"Btnmx_KWXZ", "N1", basicRows},
    {"btn_PROINFO", "N3", goodsRows},  {"btn_CKINFO", "N4", warehouseRows},
    {"btn_RK", "N6", inboundRows},     {"Btn_CK", "N7", outboundRows},
    {"Btn_TH", "N69", returnRows},     {"btn_KWOPERATION", "N70", locationRows},
    {"BTN_Report", "N94", reportRows},
};

// The menu of each header is listed here, and RFID1 too, so no function ID decides over a top
// entry; the collapse groups do.
const char *const commonMenuEntries[] = {
    // top-level entries
    "N5",
    "N1",
    "N3",
    "N4",
    "N6",
    "N7",
    "N69",
    "N70",
    "N94",
    "N8",
    "N33",
    "N25",
    "N19",
    // separators
    "N13",
    "N36",
    "N43",
    "N20",
    "N55",
    "N59",
    "N57",
    "N58",
    "N66",
    "N92",
    "N93",
    "N84",
    "N85",
    "N87",
    "N28",
    // items
    "RFID1",
    "N98",
    "N37",
    "N9",
    "N26",
    "N27",
    "N29",
    "N30",
    "N31",
    "ShowMySpace",
};

// Neither name occurs in systemRows, so no function ID governs these buttons.
const char *const commonButtons[] = {"Btn_UpdateDat", "btn_MyCKDM"};

// Repeats the menu items of basicRows. An item added there but not here would not count, and N1
// could be hidden while that item is visible.
const char *const basicItems[] = {"N14", "N15", "N38", "N39", "N40",
                                  "N41", "N42", "N44", "N97", "N11"};
// The items of goodsRows are split in two: these eight count for RFID1, the three PLC items
// directly for N3.
const char *const propertyItems[] = {"N110", "N210", "N211", "N45", "N51", "N61", "N71", "N81"};
const char *const goodsItems[] = {"PLC1", "PLC2", "PLC3", "RFID1"};
const char *const warehouseItems[] = {"N21", "N56", "N22", "N32", "N46", "N54",
                                      "N47", "N48", "N49", "N50", "N52", "N53"};
const char *const inboundItems[] = {"N24", "N62", "N63", "N64", "N65", "N67"};
const char *const outboundItems[] = {"N72", "N73", "N74", "N75", "N76", "N77"};
const char *const returnItems[] = {"N88", "N89", "N2", "N91", "N16", "N17"};
const char *const locationItems[] = {"N78", "N79", "N68", "N80", "N82", "N83", "N86", "N60"};
const char *const reportItems[] = {"N95", "N96"};

// With N110 to N81 all hidden, RFID1 goes first; N3 and the header at 2 then go if PLC1 to PLC3
// are hidden too. Were N3 tested first, a still visible RFID1 would keep it. N5 has no group, so
// it stays even with no item left.
const CollapseGroup collapseGroups[] = {
    {"N1", 1, basicItems},     {"RFID1", -1, propertyItems}, {"N3", 2, goodsItems},
    {"N4", 3, warehouseItems}, {"N6", 4, inboundItems},      {"N7", 5, outboundItems},
    {"N69", 6, returnItems},   {"N70", 7, locationItems},    {"N94", 8, reportItems},
};

} // namespace

// The spans here and below refer to arrays that last as long as the program, so a caller may keep
// them.
std::span<const PermissionHeader> PermissionHeaders()
{
    return headers;
}
std::span<const char *const> CommonMenuEntries()
{
    return commonMenuEntries;
}
std::span<const char *const> CommonButtons()
{
    return commonButtons;
}
std::span<const CollapseGroup> CollapseGroups()
{
    return collapseGroups;
}
