<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>vanto::palavex::SkyTimelineWidget</name>
    <message>
        <source>Sky</source>
        <translation>Ciel</translation>
    </message>
    <message>
        <source>Clouds</source>
        <translation>Nuages</translation>
    </message>
    <message>
        <source>2D Clouds</source>
        <translation>Nuages 2D</translation>
    </message>
    <message>
        <source>Storms</source>
        <translation>Orages</translation>
    </message>
    <message>
        <source>Add sky keyframe</source>
        <translation>Ajouter une image clé du ciel</translation>
    </message>
    <message>
        <source>Add cloud keyframe</source>
        <translation>Ajouter une image clé de nuages</translation>
    </message>
    <message>
        <source>Add storm</source>
        <translation>Ajouter un orage</translation>
    </message>
    <message>
        <source>Delete selected</source>
        <translation>Supprimer la sélection</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::SkyEditWidget</name>
    <message>
        <source>Sky</source>
        <translation>Ciel</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::CloudLayerEditWidget</name>
    <message>
        <source>Cloud layer</source>
        <translation>Couche nuageuse</translation>
    </message>
    <message>
        <source>2D cloud layer</source>
        <translation>Couche nuageuse 2D</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::KeyframeEditWidget</name>
    <message>
        <source>Sky keyframes</source>
        <translation>Images clés du ciel</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::CloudKeyframeEditWidget</name>
    <message>
        <source>Cloud keyframes</source>
        <translation>Images clés des nuages</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::LightningWidget</name>
    <message>
        <source>Storm</source>
        <translation>Orage</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::QPresetsWidget</name>
    <message>
        <source>Apply</source>
        <translation>Appliquer</translation>
    </message>
    <message>
        <source>Save as preset...</source>
        <translation>Enregistrer comme préréglage...</translation>
    </message>
    <message>
        <source>Clear day</source>
        <translation>Journée claire</translation>
    </message>
    <message>
        <source>Fair weather</source>
        <translation>Beau temps</translation>
    </message>
    <message>
        <source>Overcast</source>
        <translation>Couvert</translation>
    </message>
    <message>
        <source>Save preset</source>
        <translation>Enregistrer le préréglage</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::KeyframeMapWidget</name>
    <message>
        <source>N ↑  %1 km across</source>
        <translation>N ↑  %1 km de large</translation>
    </message>
</context>
</TS>
