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
</context>
</TS>
