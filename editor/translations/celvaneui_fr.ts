<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>MainWindow</name>
    <message>
        <source>Copy Sequence</source>
        <translation>Copier la séquence</translation>
    </message>
    <message>
        <source>Paste Sequence</source>
        <translation>Coller la séquence</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Carte</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Propriétés</translation>
    </message>
    <message>
        <source>Show Presets</source>
        <translation>Afficher les préréglages</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Lecture</translation>
    </message>
    <message>
        <source>Play / Pause</source>
        <translation>Lecture / Pause</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>These are global properties of the cloud layer, and are not time-dependent.</source>
        <translation>Propriétés globales de la couche nuageuse, indépendantes du temps.</translation>
    </message>
    <message>
        <source>Properties of the selected sky keyframe/s. Changing these values affects all selected keyframes.</source>
        <translation>Propriétés des images clés du ciel sélectionnées. Les modifier change toutes les images clés sélectionnées.</translation>
    </message>
    <message>
        <source>Orvelle</source>
        <translation>Orvelle</translation>
    </message>
    <message>
        <source>Ctrl+Z</source>
        <translation>Ctrl+Z</translation>
    </message>
    <message>
        <source>Properties of the sky and atmosphere - these are properties that are not time-dependent.</source>
        <translation>Propriétés du ciel et de l'atmosphère, indépendantes du temps.</translation>
    </message>
    <message>
        <source>This is the timeline. The Sky row shows sky keyframes, the Cloud row shows cloud keyframes.</source>
        <translation>Voici la ligne de temps. La rangée Ciel montre les images clés du ciel, la rangée Nuages celles des nuages.</translation>
    </message>
    <message>
        <source>Drag the bottom row to move the timeline.</source>
        <translation>Faites glisser la rangée du bas pour déplacer la ligne de temps.</translation>
    </message>
    <message>
        <source>Drag the red time marker by its grey handle to change the current time.</source>
        <translation>Faites glisser le repère rouge par sa poignée grise pour changer l'heure courante.</translation>
    </message>
    <message>
        <source>Zoom in and out with the mouse wheel.</source>
        <translation>La molette de la souris zoome en avant et en arrière.</translation>
    </message>
    <message>
        <source>Click on a keyframe to select, shift-click to select more than one, or box-select.</source>
        <translation>Cliquez sur une image clé pour la sélectionner, Maj+clic pour en sélectionner plusieurs, ou tracez un cadre.</translation>
    </message>
    <message>
        <source>Drag a selected keyframe to change its time.</source>
        <translation>Faites glisser une image clé sélectionnée pour changer son heure.</translation>
    </message>
    <message>
        <source>When keyframes are selected you can edit their properties in the Properties window.</source>
        <translation>Quand des images clés sont sélectionnées, leurs propriétés se modifient dans la fenêtre Propriétés.</translation>
    </message>
</context>
</TS>
