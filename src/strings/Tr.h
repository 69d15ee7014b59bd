/*
 * Defines each text as a compile-time constant that pairs a lookup key with its English wording.
 * The constants are inline, so every source file that includes this header shares one object for
 * each. Numbered marks such as %1 are filled in by the code that shows the text, so a translation
 * may reorder them but must keep each one. Texts that read alike still have keys of their own, so
 * that each place can be worded separately.
 */
#pragma once

#include "LocalizedText.h"

// Every text the application shows. Keys are the constants' full names. An
// ampersand marks the letter of a keyboard mnemonic (underlined, never
// shown as itself).
namespace Tr {

inline constexpr LocalizedText Brindlewick{"Tr.Brindlewick", "Brindlewick"};
// The tabs split the text into three column titles, so a translation needs both of them; the space
// before the second tab belongs to the middle title.
inline constexpr LocalizedText Name_Path{"Tr.Name_Path", "Name\tHidden \tFull Path"};
inline constexpr LocalizedText Drag_a_folder_into_this{
    "Tr.Drag_a_folder_into_this", "Drag a folder into this window to search inside for empty folders."};
inline constexpr LocalizedText Reveal{"Tr.Reveal", "&Reveal"};
inline constexpr LocalizedText To_Trash{"Tr.To_Trash", "&Trash"};
inline constexpr LocalizedText Search_Again{"Tr.Search_Again", "&Search Again"};
inline constexpr LocalizedText Stop{"Tr.Stop", "&Stop"};
inline constexpr LocalizedText Searching{"Tr.Searching", "Searching"};
// Same wording as Search_Again under a second key: a change to one leaves the other as it was.
inline constexpr LocalizedText Search_Again_2{"Tr.Search_Again_2", "&Search Again"};
inline constexpr LocalizedText incomplete{"Tr.incomplete", "(incomplete)"};
inline constexpr LocalizedText Searched{"Tr.Searched", "Searched"};
inline constexpr LocalizedText Search_is_still_busy{"Tr.Search_is_still_busy", "Search is still busy"};
// The singular is a text of its own, without a mark, because %1 in the next one would give "1
// folders not searched".
inline constexpr LocalizedText One_folder_not_searched{"Tr.One_folder_not_searched", "1 folder not searched"};
inline constexpr LocalizedText N_folders_not_searched{"Tr.N_folders_not_searched", "%1 folders not searched"};
inline constexpr LocalizedText Could_not_be_searched{"Tr.Could_not_be_searched", "Could not be searched:"};
// Closes a list that was cut short: with 12 left over it reads "and 12 more".
inline constexpr LocalizedText and_more{"Tr.and_more", "and %1 more"};
inline constexpr LocalizedText Folders_Not_Searched{"Tr.Folders_Not_Searched", "Folders Not Searched"};
// The compiler joins adjacent literals with nothing between them, so the first piece has to end in
// a space; without it the text would read "holdthem".
inline constexpr LocalizedText These_folders_could_not{
    "Tr.These_folders_could_not",
    "These folders could not be read. What they hold is unknown, so neither they nor the folders that hold "
    "them were reported as empty."};
// One tab, two column titles.
inline constexpr LocalizedText Folder_Reason{"Tr.Folder_Reason", "Folder\tReason"};
inline constexpr LocalizedText An_error_occured{"Tr.An_error_occured", "An error occurred:"};
inline constexpr LocalizedText One_or_more_items_cannot{
    "Tr.One_or_more_items_cannot",
    "One or more items cannot be moved to the Trash because the volume has no Trash folder."};
inline constexpr LocalizedText You_can_delete_these_ite{
    "Tr.You_can_delete_these_ite",
    "You can delete these items instead. They will be deleted immediately. You can\u2019t undo this action."};
// The colon leads into the names of the items, as in the plural below.
inline constexpr LocalizedText One_item_will_be_deleted{"Tr.One_item_will_be_deleted", "1 item will be deleted:"};
inline constexpr LocalizedText N_items_will_be_deleted{"Tr.N_items_will_be_deleted", "%1 items will be deleted:"};
inline constexpr LocalizedText Delete{"Tr.Delete", "Delete"};
inline constexpr LocalizedText Cancel{"Tr.Cancel", "Cancel"};
// %1 is the progress and %2 the total: the third of ten items reads "Moving to the Trash: 3 of
// 10".
inline constexpr LocalizedText Moving_to_the_Trash{"Tr.Moving_to_the_Trash", "Moving to the Trash: %1 of %2"};
inline constexpr LocalizedText Deleting{"Tr.Deleting", "Deleting: %1 of %2"};
inline constexpr LocalizedText Stay_on_This_Volume{"Tr.Stay_on_This_Volume", "Stay on This &Volume"};
inline constexpr LocalizedText Excluded_Folders{"Tr.Excluded_Folders", "E&xcluded Folders\u2026"};
// The same words without ampersand and ellipsis, fit for a place where neither belongs, such as a
// title.
inline constexpr LocalizedText Excluded_Folders_2{"Tr.Excluded_Folders_2", "Excluded Folders"};
// The escaped quotes around the slash are part of the text. The two kinds of pattern it explains
// must stay in step with what the matching accepts.
inline constexpr LocalizedText Folders_that_match_one_o{
    "Tr.Folders_that_match_one_o",
    "Folders that match one of these patterns are not searched, not listed, and count as content. One pattern "
    "a line: a name such as node_modules or *.cache, or, with a \"/\", a path such as build/tmp."};
// The reason stands inside parentheses, so it has to be a short phrase without a full stop: "mount
// point" gives "Protected (mount point): never moved to the Trash or deleted".
inline constexpr LocalizedText Protected_never_moved{"Tr.Protected_never_moved",
                                                     "Protected (%1): never moved to the Trash or deleted"};
// %1 is the folder and %2 the file system it is on; swapping them in a translation is fine as long
// as the numbers stay with their meaning.
inline constexpr LocalizedText is_not_searched_it_is_on{
    "Tr.is_not_searched_it_is_on",
    "%1 is not searched: it is on %2, a file system of the kernel's own, which holds no files to clean up."};
inline constexpr LocalizedText File{"Tr.File", "&File"};
inline constexpr LocalizedText Close{"Tr.Close", "Close"};
inline constexpr LocalizedText About_Brindlewick{"Tr.About_Brindlewick", "About Brindlewick"};
inline constexpr LocalizedText Edit{"Tr.Edit", "&Edit"};
inline constexpr LocalizedText Undo{"Tr.Undo", "&Undo"};
// The mnemonic is the t, which keeps it apart from the C of Copy.
inline constexpr LocalizedText Cut{"Tr.Cut", "Cu&t"};
inline constexpr LocalizedText Copy{"Tr.Copy", "&Copy"};
inline constexpr LocalizedText Paste{"Tr.Paste", "&Paste"};
inline constexpr LocalizedText Select_All{"Tr.Select_All", "Select &All"};
inline constexpr LocalizedText Open_Folder{"Tr.Open_Folder", "&Open Folder\u2026"};
inline constexpr LocalizedText Open_Recent{"Tr.Open_Recent", "Open &Recent"};
inline constexpr LocalizedText No_Recent_Folders{"Tr.No_Recent_Folders", "No Recent Folders"};
inline constexpr LocalizedText Clear_Menu{"Tr.Clear_Menu", "&Clear Menu"};
inline constexpr LocalizedText Help{"Tr.Help", "&Help"};
inline constexpr LocalizedText Undo_Move_to_Trash{"Tr.Undo_Move_to_Trash", "&Undo Move to Trash"};
inline constexpr LocalizedText About{"Tr.About", "About"};
inline constexpr LocalizedText By_Kellvane{"Tr.By_Kellvane", "By Kellvane"};
inline constexpr LocalizedText Brindlewick_2{"Tr.Brindlewick_2", "Brindlewick"};
inline constexpr LocalizedText Finds_folders_that_are_e{
    "Tr.Finds_folders_that_are_e",
    "Finds folders that are empty apart from invisible files (such as \".DS_Store\" and \"Icon\")."};

// The main window's check boxes, its empty list and its folder chooser.
inline constexpr LocalizedText Dont_look_inside_invisible{"Tr.Dont_look_inside_invisible",
                                                          "Don't look inside &invisible folders"};
inline constexpr LocalizedText Beep_when_finished{"Tr.Beep_when_finished", "&Beep when finished"};
inline constexpr LocalizedText Drop_a_folder_here{"Tr.Drop_a_folder_here",
                                                  "Drop a folder here, or choose File \u25B8 Open Folder\u2026"};
inline constexpr LocalizedText Choose_a_Folder{"Tr.Choose_a_Folder", "Choose a Folder to Search"};

// Folders that cannot be searched.
inline constexpr LocalizedText Cannot_be_searched{"Tr.Cannot_be_searched", "%1 cannot be searched: %2."};
// This reason and the next are fragments that complete Cannot_be_searched, which adds the colon
// before and the full stop after: "/x cannot be searched: it does not exist." They therefore start
// in lower case and carry no full stop.
inline constexpr LocalizedText it_does_not_exist{"Tr.it_does_not_exist", "it does not exist"};
inline constexpr LocalizedText it_is_not_a_folder{"Tr.it_is_not_a_folder", "it is not a folder"};

// The counts of the status line: during a run (%1 folders looked at, %2
// empty ones found, %3 the time so far), at its end, and the folders of a
// run of several.
inline constexpr LocalizedText Live_counts{"Tr.Live_counts", "%1 looked at, %2 empty, %3"};
// Zero, one and more have a text each, so %1 in the plural is meant for 2 and up.
inline constexpr LocalizedText No_empty_folders{"Tr.No_empty_folders", "no empty folders"};
inline constexpr LocalizedText One_empty_folder{"Tr.One_empty_folder", "1 empty folder"};
inline constexpr LocalizedText N_empty_folders{"Tr.N_empty_folders", "%1 empty folders"};
// Has no singular beside it, as it counts the folders of a run of several.
inline constexpr LocalizedText N_folders{"Tr.N_folders", "%1 folders"};

// The list's context menu.
inline constexpr LocalizedText Reveal_Item{"Tr.Reveal_Item", "&Reveal"};
inline constexpr LocalizedText Move_to_Trash{"Tr.Move_to_Trash", "Move to &Trash"};
inline constexpr LocalizedText Copy_Path{"Tr.Copy_Path", "&Copy Path"};

// Undoing a move to the Trash.
inline constexpr LocalizedText Putting_back{"Tr.Putting_back", "Putting back from the Trash: %1 of %2"};
inline constexpr LocalizedText Could_not_be_put_back{"Tr.Could_not_be_put_back",
                                                     "These items could not be put back from the Trash:"};

// Desktop notifications of a long run that ended in the background.
inline constexpr LocalizedText Search_finished{"Tr.Search_finished", "Search finished"};
inline constexpr LocalizedText Clean_up_finished{"Tr.Clean_up_finished", "Clean-up finished"};
// The first number is what succeeded and the second what was attempted, so a partial result shows:
// "3 of 5 moved to the Trash".
inline constexpr LocalizedText N_moved_to_the_Trash{"Tr.N_moved_to_the_Trash", "%1 of %2 moved to the Trash"};
inline constexpr LocalizedText N_deleted{"Tr.N_deleted", "%1 of %2 deleted"};

} // namespace Tr
