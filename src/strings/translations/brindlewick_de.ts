<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>Brindlewick</name>
    <message>
        <source>Tr.Brindlewick</source>
        <translation>Brindlewick</translation>
    </message>
    <message>
        <source>Tr.Name_Path</source>
        <translation>Name&#x9;Inhalt &#x9;Vollständiger Pfad</translation>
    </message>
    <message>
        <source>Tr.Drag_a_folder_into_this</source>
        <translation>Ordner hierher ziehen, um darin nach leeren Ordnern zu suchen.</translation>
    </message>
    <message>
        <source>Tr.Reveal</source>
        <translation>Zeigen</translation>
    </message>
    <message>
        <source>Tr.To_Trash</source>
        <translation>Papierkorb</translation>
    </message>
    <message>
        <source>Tr.Search_Again</source>
        <translation>Erneut suchen</translation>
    </message>
    <message>
        <source>Tr.Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Tr.Searching</source>
        <translation>Durchsuche</translation>
    </message>
    <message>
        <source>Tr.Search_Again_2</source>
        <translation>Erneut suchen</translation>
    </message>
    <message>
        <source>Tr.incomplete</source>
        <translation>(unvollständig)</translation>
    </message>
    <message>
        <source>Tr.Searched</source>
        <translation>Durchsucht</translation>
    </message>
    <message>
        <source>Tr.Search_is_still_busy</source>
        <translation>Die Suche läuft noch</translation>
    </message>
    <message>
        <source>Tr.One_folder_not_searched</source>
        <translation>1 Ordner nicht durchsucht</translation>
    </message>
    <message>
        <source>Tr.N_folders_not_searched</source>
        <translation>%1 Ordner nicht durchsucht</translation>
    </message>
    <message>
        <source>Tr.Could_not_be_searched</source>
        <translation>Nicht durchsucht:</translation>
    </message>
    <message>
        <source>Tr.and_more</source>
        <translation>und %1 weitere</translation>
    </message>
    <message>
        <source>Tr.Folders_Not_Searched</source>
        <translation>Nicht durchsuchte Ordner</translation>
    </message>
    <message>
        <source>Tr.These_folders_could_not</source>
        <translation>Diese Ordner konnten nicht gelesen werden. Was sie enthalten, ist unbekannt; daher wurden weder sie noch die Ordner, in denen sie liegen, als leer gemeldet.</translation>
    </message>
    <message>
        <source>Tr.Folder_Reason</source>
        <translation>Ordner&#x9;Grund</translation>
    </message>
    <message>
        <source>Tr.An_error_occured</source>
        <translation>Ein Fehler ist aufgetreten:</translation>
    </message>
    <message>
        <source>Tr.One_or_more_items_cannot</source>
        <translation>Ein oder mehrere Objekte können nicht in den Papierkorb gelegt werden, da das Volume keinen Papierkorb hat.</translation>
    </message>
    <message>
        <source>Tr.You_can_delete_these_ite</source>
        <translation>Sie können diese Objekte stattdessen löschen. Sie werden sofort gelöscht. Dieser Vorgang kann nicht widerrufen werden.</translation>
    </message>
    <message>
        <source>Tr.One_item_will_be_deleted</source>
        <translation>1 Objekt wird gelöscht:</translation>
    </message>
    <message>
        <source>Tr.N_items_will_be_deleted</source>
        <translation>%1 Objekte werden gelöscht:</translation>
    </message>
    <message>
        <source>Tr.Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Tr.Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Tr.Moving_to_the_Trash</source>
        <translation>In den Papierkorb legen: %1 von %2</translation>
    </message>
    <message>
        <source>Tr.Deleting</source>
        <translation>Löschen: %1 von %2</translation>
    </message>
    <message>
        <source>Tr.Protected_never_moved</source>
        <translation>Geschützt (%1): wird nie in den Papierkorb gelegt oder gelöscht</translation>
    </message>
    <message>
        <source>Tr.is_not_searched_it_is_on</source>
        <translation>%1 wird nicht durchsucht: Es liegt auf %2, einem Dateisystem des Kernels, das keine aufzuräumenden Dateien enthält.</translation>
    </message>
    <message>
        <source>Tr.File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Tr.Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Tr.About_Brindlewick</source>
        <translation>Über Brindlewick</translation>
    </message>
    <message>
        <source>Tr.Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>Tr.Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>Tr.Cut</source>
        <translation>&amp;Ausschneiden</translation>
    </message>
    <message>
        <source>Tr.Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Tr.Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>Tr.Select_All</source>
        <translation>Alles aus&amp;wählen</translation>
    </message>
    <message>
        <source>Tr.About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Tr.By_Kellvane</source>
        <translation>Von Kellvane</translation>
    </message>
    <message>
        <source>Tr.Brindlewick_2</source>
        <translation>Brindlewick</translation>
    </message>
    <message>
        <source>Tr.Finds_folders_that_are_e</source>
        <translation>Findet Ordner, die bis auf unsichtbare Dateien (wie „.DS_Store“ und „Icon“) leer sind.</translation>
    </message>
    <message>
        <source>App.kFileQuit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>App.kEditClear</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>App.Name</source>
        <translation>Brindlewick</translation>
    </message>
</context>
</TS>
