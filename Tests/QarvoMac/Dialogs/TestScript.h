/*
 * Supplies one parsed script of small dialog templates that tests share, so they can look up a
 * template by name instead of writing their own.
 */
#pragma once
// Small templates that show one behaviour of the dialog builder each.
#include "Dialogs/RCResource.h"

namespace qarvo::test {

// Returns the same object on every call. Being inline, the function shares its static across all
// test sources that include it, and the reference stays valid until the program ends.
inline const RCResource& testScript() {
    // Parsed on the first call only. The odd entries are there as cases: LBL_SHORT occurs twice,
    // several controls use -1 as id, and some are NOT WS_VISIBLE. In layout_dlg CHK_EDGE ends at
    // 120 + 78 = 198 of 200 units, and CB_LIST reaches 70 + 100 = 170 in a dialog 100 high, since
    // a drop-down's height includes its opened list. In radio_dlg a hidden label carrying WS_GROUP
    // sits between the second and third button. Other tests may rely on these numbers, so add a
    // template rather than alter one.
    static const RCResource script(R"(
layout_dlg DIALOGEX 0, 0, 200, 100
CAPTION "Layout"
BEGIN
    LTEXT           "&Short label",LBL_SHORT,10,10,50,8
    LTEXT           "A tall label that wraps",LBL_TALL,10,20,50,16
    RTEXT           "Save && &Quit",LBL_RAW,60,10,50,8,SS_NOPREFIX
    EDITTEXT        ED_FIELD,10,40,100,12,ES_AUTOHSCROLL
    EDITTEXT        ED_SECRET,10,55,100,12,ES_PASSWORD | ES_AUTOHSCROLL
    EDITTEXT        ED_MEMO,120,40,70,30,ES_MULTILINE | WS_VSCROLL
    COMBOBOX        CB_LIST,10,70,80,100,CBS_DROPDOWNLIST | WS_TABSTOP
    COMBOBOX        CB_EDIT,100,70,80,10,CBS_DROPDOWN
    PUSHBUTTON      "&Apply",BTN_APPLY,10,85,40,14
    GROUPBOX        "Box",-1,150,75,40,20
    CONTROL         "Reaches the edge",CHK_EDGE,"Button",BS_AUTOCHECKBOX,120,5,78,10
    CONTROL         "",-1,"SysListView32",LVS_REPORT,1,1,5,5
    CONTROL         "",PROG,"msctls_progress32",0,1,1,5,5
    SCROLLBAR       SB_NONE,1,1,5,5
    CHECKBOX        "Plain",CHK_PLAIN,1,1,5,5
    CONTROL         "Push",BTN_CONTROL,"Button",BS_PUSHBUTTON,1,1,5,5
    LTEXT           "Second of the id",LBL_SHORT,1,1,5,5
    LTEXT           "Hidden",LBL_HIDDEN,1,1,5,5,NOT WS_VISIBLE
END

radio_dlg DIALOGEX 0, 0, 200, 100
BEGIN
    AUTORADIOBUTTON "One",R_ONE,10,10,50,10,WS_GROUP
    AUTORADIOBUTTON "Two",R_TWO,10,20,50,10
    LTEXT           "hidden",-1,1,1,1,1,NOT WS_VISIBLE | WS_GROUP
    CONTROL         "Three",R_THREE,"Button",BS_AUTORADIOBUTTON,10,30,50,10
    GROUPBOX        "Second group",-1,5,40,100,50
    AUTORADIOBUTTON "Four",R_FOUR,10,50,50,10
    AUTORADIOBUTTON "Five",R_FIVE,10,60,50,10
    CONTROL         "Six",R_SIX,"Button",BS_AUTORADIOBUTTON | WS_GROUP,10,70,50,10
    AUTOCHECKBOX    "Check",CHK_ONE,100,10,50,10
END

keys_dlg DIALOGEX 0, 0, 200, 60
BEGIN
    EDITTEXT        ED_FIELD,10,10,100,12
    PUSHBUTTON      "OK",IDOK,10,40,50,14
    DEFPUSHBUTTON   "Hidden default",IDHIDDEN,1,1,1,1,NOT WS_VISIBLE
    PUSHBUTTON      "No",IDNO,70,40,50,14
    PUSHBUTTON      "More",-1,130,40,50,14
END

answer_dlg DIALOGEX 0, 0, 200, 60
CAPTION "Qarvo"
BEGIN
    EDITTEXT        ED_FIELD,10,10,100,12
    DEFPUSHBUTTON   "OK",IDOK,10,40,40,14
    PUSHBUTTON      "Cancel",IDCANCEL,55,40,40,14
    PUSHBUTTON      "Delete All",DELETE_ALL,100,40,40,14
    PUSHBUTTON      "New",HOST_NEW,145,40,40,14
END

list_dlg DIALOGEX 0, 0, 200, 120
CAPTION "Qarvo Mac lists"
BEGIN
    LISTBOX         LIST_BOX,10,10,160,100,WS_VSCROLL
END

page_a DIALOGEX 0, 0, 100, 50
CAPTION "A"
BEGIN
    AUTOCHECKBOX    "Option",CHK_A,10,10,60,10
END

page_b DIALOGEX 0, 0, 160, 80
CAPTION "B"
BEGIN
    EDITTEXT        ED_B,10,10,100,12
END
)");
    return script;
}

} // namespace qarvo::test
