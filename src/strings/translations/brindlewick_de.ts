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
        <translation>&amp;Zeigen</translation>
    </message>
    <message>
        <source>Tr.To_Trash</source>
        <translation>&amp;Papierkorb</translation>
    </message>
    <message>
        <source>Tr.Search_Again</source>
        <translation>&amp;Erneut suchen</translation>
    </message>
    <message>
        <source>Tr.Stop</source>
        <translation>&amp;Stopp</translation>
    </message>
    <message>
        <source>Tr.Searching</source>
        <translation>Durchsuche</translation>
    </message>
    <message>
        <source>Tr.Search_Again_2</source>
        <translation>&amp;Erneut suchen</translation>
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
        <source>Tr.Stay_on_This_Volume</source>
        <translation>Auf diesem &amp;Volume bleiben</translation>
    </message>
    <message>
        <source>Tr.Excluded_Folders</source>
        <translation>Ausgeschlossene &amp;Ordner …</translation>
    </message>
    <message>
        <source>Tr.Excluded_Folders_2</source>
        <translation>Ausgeschlossene Ordner</translation>
    </message>
    <message>
        <source>Tr.Folders_that_match_one_o</source>
        <translation>Ordner, die auf eines dieser Muster passen, werden nicht durchsucht, nicht aufgeführt und zählen als Inhalt. Ein Muster pro Zeile: ein Name wie node_modules oder *.cache oder, mit einem „/“, ein Pfad wie build/tmp.</translation>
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
        <source>Tr.Open_Folder</source>
        <translation>Ordner ö&amp;ffnen …</translation>
    </message>
    <message>
        <source>Tr.Open_Recent</source>
        <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>Tr.No_Recent_Folders</source>
        <translation>Keine zuletzt geöffneten Ordner</translation>
    </message>
    <message>
        <source>Tr.Clear_Menu</source>
        <translation>&amp;Liste leeren</translation>
    </message>
    <message>
        <source>Tr.Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Tr.Undo_Move_to_Trash</source>
        <translation>&amp;Verschieben in den Papierkorb rückgängig machen</translation>
    </message>
    <message>
        <source>Tr.Dont_look_inside_invisible</source>
        <translation>Nicht in &amp;unsichtbare Ordner schauen</translation>
    </message>
    <message>
        <source>Tr.Beep_when_finished</source>
        <translation>Signal&amp;ton, wenn fertig</translation>
    </message>
    <message>
        <source>Tr.Drop_a_folder_here</source>
        <translation>Ordner hierher ziehen oder Datei ▸ Ordner öffnen … wählen</translation>
    </message>
    <message>
        <source>Tr.Choose_a_Folder</source>
        <translation>Ordner zum Durchsuchen wählen</translation>
    </message>
    <message>
        <source>Tr.Cannot_be_searched</source>
        <translation>%1 kann nicht durchsucht werden: %2.</translation>
    </message>
    <message>
        <source>Tr.it_does_not_exist</source>
        <translation>nicht vorhanden</translation>
    </message>
    <message>
        <source>Tr.it_is_not_a_folder</source>
        <translation>kein Ordner</translation>
    </message>
    <message>
        <source>Tr.Live_counts</source>
        <translation>%1 angesehen, %2 leer, %3</translation>
    </message>
    <message>
        <source>Tr.No_empty_folders</source>
        <translation>keine leeren Ordner</translation>
    </message>
    <message>
        <source>Tr.One_empty_folder</source>
        <translation>1 leerer Ordner</translation>
    </message>
    <message>
        <source>Tr.N_empty_folders</source>
        <translation>%1 leere Ordner</translation>
    </message>
    <message>
        <source>Tr.N_folders</source>
        <translation>%1 Ordner</translation>
    </message>
    <message>
        <source>Tr.Reveal_Item</source>
        <translation>&amp;Zeigen</translation>
    </message>
    <message>
        <source>Tr.Move_to_Trash</source>
        <translation>In den &amp;Papierkorb legen</translation>
    </message>
    <message>
        <source>Tr.Copy_Path</source>
        <translation>Pfad &amp;kopieren</translation>
    </message>
    <message>
        <source>Tr.Putting_back</source>
        <translation>Aus dem Papierkorb zurücklegen: %1 von %2</translation>
    </message>
    <message>
        <source>Tr.Could_not_be_put_back</source>
        <translation>Diese Objekte konnten nicht aus dem Papierkorb zurückgelegt werden:</translation>
    </message>
    <message>
        <source>Tr.Search_finished</source>
        <translation>Suche beendet</translation>
    </message>
    <message>
        <source>Tr.Clean_up_finished</source>
        <translation>Aufräumen beendet</translation>
    </message>
    <message>
        <source>Tr.N_moved_to_the_Trash</source>
        <translation>%1 von %2 in den Papierkorb gelegt</translation>
    </message>
    <message>
        <source>Tr.N_deleted</source>
        <translation>%1 von %2 gelöscht</translation>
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
