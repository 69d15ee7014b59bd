#pragma once

#include "LocalizedText.h"

// Every text the application shows, apart from the main window's two
// check-box captions. Keys are the constants' full names.
namespace Tr {

inline constexpr LocalizedText Brindlewick{"Tr.Brindlewick", "Brindlewick"};
inline constexpr LocalizedText Name_Path{"Tr.Name_Path", "Name\tHidden \tFull Path"};
inline constexpr LocalizedText Drag_a_folder_into_this{
    "Tr.Drag_a_folder_into_this", "Drag a folder into this window to search inside for empty folders."};
inline constexpr LocalizedText Reveal{"Tr.Reveal", "Reveal"};
inline constexpr LocalizedText To_Trash{"Tr.To_Trash", "Trash"};
inline constexpr LocalizedText Search_Again{"Tr.Search_Again", "Search Again"};
inline constexpr LocalizedText Stop{"Tr.Stop", "Stop"};
inline constexpr LocalizedText Searching{"Tr.Searching", "Searching"};
inline constexpr LocalizedText Search_Again_2{"Tr.Search_Again_2", "Search Again"};
inline constexpr LocalizedText incomplete{"Tr.incomplete", "(incomplete)"};
inline constexpr LocalizedText Searched{"Tr.Searched", "Searched"};
inline constexpr LocalizedText Search_is_still_busy{"Tr.Search_is_still_busy", "Search is still busy"};
inline constexpr LocalizedText One_folder_not_searched{"Tr.One_folder_not_searched", "1 folder not searched"};
inline constexpr LocalizedText N_folders_not_searched{"Tr.N_folders_not_searched", "%1 folders not searched"};
inline constexpr LocalizedText Could_not_be_searched{"Tr.Could_not_be_searched", "Could not be searched:"};
inline constexpr LocalizedText and_more{"Tr.and_more", "and %1 more"};
inline constexpr LocalizedText Folders_Not_Searched{"Tr.Folders_Not_Searched", "Folders Not Searched"};
inline constexpr LocalizedText These_folders_could_not{
    "Tr.These_folders_could_not",
    "These folders could not be read. What they hold is unknown, so neither they nor the folders that hold "
    "them were reported as empty."};
inline constexpr LocalizedText Folder_Reason{"Tr.Folder_Reason", "Folder\tReason"};
inline constexpr LocalizedText An_error_occured{"Tr.An_error_occured", "An error occured:"};
inline constexpr LocalizedText One_or_more_items_cannot{
    "Tr.One_or_more_items_cannot",
    "One or more items cannot be moved to the Trash because the volume has no Trash folder."};
inline constexpr LocalizedText You_can_delete_these_ite{
    "Tr.You_can_delete_these_ite",
    "You can delete these items instead. They will be deleted immediately. You can\u2019t undo this action."};
inline constexpr LocalizedText One_item_will_be_deleted{"Tr.One_item_will_be_deleted", "1 item will be deleted:"};
inline constexpr LocalizedText N_items_will_be_deleted{"Tr.N_items_will_be_deleted", "%1 items will be deleted:"};
inline constexpr LocalizedText Delete{"Tr.Delete", "Delete"};
inline constexpr LocalizedText Cancel{"Tr.Cancel", "Cancel"};
inline constexpr LocalizedText Moving_to_the_Trash{"Tr.Moving_to_the_Trash", "Moving to the Trash: %1 of %2"};
inline constexpr LocalizedText Deleting{"Tr.Deleting", "Deleting: %1 of %2"};
inline constexpr LocalizedText Protected_never_moved{"Tr.Protected_never_moved",
                                                     "Protected (%1): never moved to the Trash or deleted"};
inline constexpr LocalizedText is_not_searched_it_is_on{
    "Tr.is_not_searched_it_is_on",
    "%1 is not searched: it is on %2, a file system of the kernel's own, which holds no files to clean up."};
inline constexpr LocalizedText File{"Tr.File", "&File"};
inline constexpr LocalizedText Close{"Tr.Close", "Close"};
inline constexpr LocalizedText About_Brindlewick{"Tr.About_Brindlewick", "About Brindlewick"};
inline constexpr LocalizedText Edit{"Tr.Edit", "&Edit"};
inline constexpr LocalizedText Undo{"Tr.Undo", "&Undo"};
inline constexpr LocalizedText Cut{"Tr.Cut", "Cu&t"};
inline constexpr LocalizedText Copy{"Tr.Copy", "&Copy"};
inline constexpr LocalizedText Paste{"Tr.Paste", "&Paste"};
inline constexpr LocalizedText Select_All{"Tr.Select_All", "Select &All"};
inline constexpr LocalizedText About{"Tr.About", "About"};
inline constexpr LocalizedText By_Kellvane{"Tr.By_Kellvane", "By Kellvane"};
inline constexpr LocalizedText Brindlewick_2{"Tr.Brindlewick_2", "Brindlewick"};
inline constexpr LocalizedText Finds_folders_that_are_e{
    "Tr.Finds_folders_that_are_e",
    "Finds folders that are empty apart from invisible files (such as \".DS_Store\" and \"Icon\")."};

} // namespace Tr
