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
        <translation>Enregistrer...</translation>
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
<context>
    <name>vanto::palavex::PropertyPanel</name>
    <message>
        <source>Max star magnitude</source>
        <translation>Magnitude stellaire max.</translation>
    </message>
    <message>
        <source>Star brightness</source>
        <translation>Luminosité des étoiles</translation>
    </message>
    <message>
        <source>Background brightness</source>
        <translation>Luminosité du fond</translation>
    </message>
    <message>
        <source>Max distance</source>
        <translation>Distance max.</translation>
    </message>
    <message>
        <source>Max altitude</source>
        <translation>Altitude max.</translation>
    </message>
    <message>
        <source>Overcast effect strength</source>
        <translation>Intensité de l'effet de ciel couvert</translation>
    </message>
    <message>
        <source>Max sun radiance</source>
        <translation>Radiance solaire max.</translation>
    </message>
    <message>
        <source>Brightness power</source>
        <translation>Exposant de luminosité</translation>
    </message>
    <message>
        <source>Ozone strength</source>
        <translation>Intensité de l'ozone</translation>
    </message>
    <message>
        <source>Emissivity</source>
        <translation>Émissivité</translation>
    </message>
    <message>
        <source>Moon albedo</source>
        <translation>Albédo de la Lune</translation>
    </message>
    <message>
        <source>Timezone</source>
        <translation>Fuseau horaire</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>Latitude</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>Longitude</translation>
    </message>
    <message>
        <source>Atmosphere thickness</source>
        <translation>Épaisseur de l'atmosphère</translation>
    </message>
    <message>
        <source>Planet radius</source>
        <translation>Rayon de la planète</translation>
    </message>
    <message>
        <source>Sun radius</source>
        <translation>Rayon du Soleil</translation>
    </message>
    <message>
        <source>Moon radius</source>
        <translation>Rayon de la Lune</translation>
    </message>
    <message>
        <source>Colour wavelengths x</source>
        <translation>Longueurs d'onde des couleurs x</translation>
    </message>
    <message>
        <source>Colour wavelengths y</source>
        <translation>Longueurs d'onde des couleurs y</translation>
    </message>
    <message>
        <source>Colour wavelengths z</source>
        <translation>Longueurs d'onde des couleurs z</translation>
    </message>
    <message>
        <source>Sun irradiance x</source>
        <translation>Éclairement solaire x</translation>
    </message>
    <message>
        <source>Sun irradiance y</source>
        <translation>Éclairement solaire y</translation>
    </message>
    <message>
        <source>Sun irradiance z</source>
        <translation>Éclairement solaire z</translation>
    </message>
    <message>
        <source>Start day number</source>
        <translation>Numéro du jour de départ</translation>
    </message>
    <message>
        <source>Num altitudes</source>
        <translation>Nombre d'altitudes</translation>
    </message>
    <message>
        <source>Num elevations</source>
        <translation>Nombre d'élévations</translation>
    </message>
    <message>
        <source>Num distances</source>
        <translation>Nombre de distances</translation>
    </message>
    <message>
        <source>Adjust sun radius</source>
        <translation>Ajuster le rayon du Soleil</translation>
    </message>
    <message>
        <source>Wind speed</source>
        <translation>Vitesse du vent</translation>
    </message>
    <message>
        <source>Wind heading</source>
        <translation>Cap du vent</translation>
    </message>
    <message>
        <source>Edge noise persistence</source>
        <translation>Persistance du bruit de bord</translation>
    </message>
    <message>
        <source>Cloud shadow strength</source>
        <translation>Intensité de l'ombre des nuages</translation>
    </message>
    <message>
        <source>Cloud shadow range</source>
        <translation>Portée de l'ombre des nuages</translation>
    </message>
    <message>
        <source>Max cloud distance</source>
        <translation>Distance max. des nuages</translation>
    </message>
    <message>
        <source>Precipitation radius</source>
        <translation>Rayon des précipitations</translation>
    </message>
    <message>
        <source>Precipitation threshold</source>
        <translation>Seuil des précipitations</translation>
    </message>
    <message>
        <source>Rain fall speed</source>
        <translation>Vitesse de chute de la pluie</translation>
    </message>
    <message>
        <source>Snow fall speed</source>
        <translation>Vitesse de chute de la neige</translation>
    </message>
    <message>
        <source>Rain drop size</source>
        <translation>Taille des gouttes de pluie</translation>
    </message>
    <message>
        <source>Snow flake size</source>
        <translation>Taille des flocons de neige</translation>
    </message>
    <message>
        <source>Vorticity confinement</source>
        <translation>Confinement de la vorticité</translation>
    </message>
    <message>
        <source>Viscosity</source>
        <translation>Viscosité</translation>
    </message>
    <message>
        <source>Noise period</source>
        <translation>Période du bruit</translation>
    </message>
    <message>
        <source>Cloud width</source>
        <translation>Largeur des nuages</translation>
    </message>
    <message>
        <source>Grid width</source>
        <translation>Largeur de la grille</translation>
    </message>
    <message>
        <source>Grid height</source>
        <translation>Hauteur de la grille</translation>
    </message>
    <message>
        <source>Noise resolution</source>
        <translation>Résolution du bruit</translation>
    </message>
    <message>
        <source>Wrap</source>
        <translation>Répétition</translation>
    </message>
    <message>
        <source>Override wind</source>
        <translation>Remplacer le vent</translation>
    </message>
    <message>
        <source>Edge noise octaves</source>
        <translation>Octaves du bruit de bord</translation>
    </message>
    <message>
        <source>Edge noise frequency</source>
        <translation>Fréquence du bruit de bord</translation>
    </message>
    <message>
        <source>Edge noise texture size</source>
        <translation>Taille de texture du bruit de bord</translation>
    </message>
    <message>
        <source>Explicit offsets</source>
        <translation>Décalages explicites</translation>
    </message>
    <message>
        <source>Shadow texture size</source>
        <translation>Taille de texture des ombres</translation>
    </message>
    <message>
        <source>Godrays steps</source>
        <translation>Pas des rayons crépusculaires</translation>
    </message>
    <message>
        <source>Default num slices</source>
        <translation>Nombre de tranches par défaut</translation>
    </message>
    <message>
        <source>Visible</source>
        <translation>Visible</translation>
    </message>
    <message>
        <source>Render mode</source>
        <translation>Mode de rendu</translation>
    </message>
    <message>
        <source>Max precipitation particles</source>
        <translation>Particules de précipitation max.</translation>
    </message>
    <message>
        <source>Haze</source>
        <translation>Brume</translation>
    </message>
    <message>
        <source>Daytime</source>
        <translation>Moment de la journée</translation>
    </message>
    <message>
        <source>Haze base</source>
        <translation>Base de la brume</translation>
    </message>
    <message>
        <source>Haze scale</source>
        <translation>Échelle de la brume</translation>
    </message>
    <message>
        <source>Haze eccentricity</source>
        <translation>Excentricité de la brume</translation>
    </message>
    <message>
        <source>Sun elevation</source>
        <translation>Élévation du Soleil</translation>
    </message>
    <message>
        <source>Moon elevation</source>
        <translation>Élévation de la Lune</translation>
    </message>
    <message>
        <source>Sun azimuth</source>
        <translation>Azimut du Soleil</translation>
    </message>
    <message>
        <source>Moon azimuth</source>
        <translation>Azimut de la Lune</translation>
    </message>
    <message>
        <source>Sea level temperature</source>
        <translation>Température au niveau de la mer</translation>
    </message>
    <message>
        <source>Horizon x</source>
        <translation>Horizon x</translation>
    </message>
    <message>
        <source>Horizon y</source>
        <translation>Horizon y</translation>
    </message>
    <message>
        <source>Horizon z</source>
        <translation>Horizon z</translation>
    </message>
    <message>
        <source>Zenith x</source>
        <translation>Zénith x</translation>
    </message>
    <message>
        <source>Zenith y</source>
        <translation>Zénith y</translation>
    </message>
    <message>
        <source>Zenith z</source>
        <translation>Zénith z</translation>
    </message>
    <message>
        <source>Mie red</source>
        <translation>Mie rouge</translation>
    </message>
    <message>
        <source>Mie green</source>
        <translation>Mie vert</translation>
    </message>
    <message>
        <source>Mie blue</source>
        <translation>Mie bleu</translation>
    </message>
    <message>
        <source>Store as colours</source>
        <translation>Enregistrer en couleurs</translation>
    </message>
    <message>
        <source>Auto mie</source>
        <translation>Mie automatique</translation>
    </message>
    <message>
        <source>Automatic sun position</source>
        <translation>Position automatique du Soleil</translation>
    </message>
    <message>
        <source>Automatic moon position</source>
        <translation>Position automatique de la Lune</translation>
    </message>
    <message>
        <source>Cloudiness</source>
        <translation>Nébulosité</translation>
    </message>
    <message>
        <source>Distribution base layer</source>
        <translation>Couche de base de la distribution</translation>
    </message>
    <message>
        <source>Distribution transition</source>
        <translation>Transition de la distribution</translation>
    </message>
    <message>
        <source>Upper density</source>
        <translation>Densité supérieure</translation>
    </message>
    <message>
        <source>Wind direction</source>
        <translation>Direction du vent</translation>
    </message>
    <message>
        <source>Cloud base</source>
        <translation>Base des nuages</translation>
    </message>
    <message>
        <source>Cloud height</source>
        <translation>Hauteur des nuages</translation>
    </message>
    <message>
        <source>Direct light</source>
        <translation>Lumière directe</translation>
    </message>
    <message>
        <source>Indirect light</source>
        <translation>Lumière indirecte</translation>
    </message>
    <message>
        <source>Ambient light</source>
        <translation>Lumière ambiante</translation>
    </message>
    <message>
        <source>Light asymmetry</source>
        <translation>Asymétrie de la lumière</translation>
    </message>
    <message>
        <source>Persistence</source>
        <translation>Persistance</translation>
    </message>
    <message>
        <source>Fractal amplitude</source>
        <translation>Amplitude fractale</translation>
    </message>
    <message>
        <source>Fractal wavelength</source>
        <translation>Longueur d'onde fractale</translation>
    </message>
    <message>
        <source>Edge sharpness</source>
        <translation>Netteté des bords</translation>
    </message>
    <message>
        <source>Churn</source>
        <translation>Brassage</translation>
    </message>
    <message>
        <source>Extinction</source>
        <translation>Extinction</translation>
    </message>
    <message>
        <source>Precipitation</source>
        <translation>Précipitations</translation>
    </message>
    <message>
        <source>Rain to snow</source>
        <translation>Pluie vers neige</translation>
    </message>
    <message>
        <source>Precipitation wind effect</source>
        <translation>Effet du vent sur les précipitations</translation>
    </message>
    <message>
        <source>Precipitation waver</source>
        <translation>Oscillation des précipitations</translation>
    </message>
    <message>
        <source>Diffusivity</source>
        <translation>Diffusivité</translation>
    </message>
    <message>
        <source>Godray strength</source>
        <translation>Intensité des rayons crépusculaires</translation>
    </message>
    <message>
        <source>Base noise factor</source>
        <translation>Facteur de bruit de base</translation>
    </message>
    <message>
        <source>Offset x</source>
        <translation>Décalage x</translation>
    </message>
    <message>
        <source>Offset y</source>
        <translation>Décalage y</translation>
    </message>
    <message>
        <source>Simulation</source>
        <translation>Simulation</translation>
    </message>
    <message>
        <source>Worley noise</source>
        <translation>Bruit de Worley</translation>
    </message>
    <message>
        <source>Worley scale</source>
        <translation>Échelle de Worley</translation>
    </message>
    <message>
        <source>Edge worley noise</source>
        <translation>Bruit de Worley des bords</translation>
    </message>
    <message>
        <source>Edge worley scale</source>
        <translation>Échelle de Worley des bords</translation>
    </message>
    <message>
        <source>Octaves</source>
        <translation>Octaves</translation>
    </message>
    <message>
        <source>Rain centre x</source>
        <translation>Centre de la pluie x</translation>
    </message>
    <message>
        <source>Rain centre y</source>
        <translation>Centre de la pluie y</translation>
    </message>
    <message>
        <source>Rain radius</source>
        <translation>Rayon de la pluie</translation>
    </message>
    <message>
        <source>Rain effect strength</source>
        <translation>Intensité de l'effet de pluie</translation>
    </message>
    <message>
        <source>Rain edge</source>
        <translation>Bord de la pluie</translation>
    </message>
    <message>
        <source>Regional precipitation</source>
        <translation>Précipitations régionales</translation>
    </message>
    <message>
        <source>Lock rain to clouds</source>
        <translation>Lier la pluie aux nuages</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>Rayon</translation>
    </message>
    <message>
        <source>Centre x</source>
        <translation>Centre x</translation>
    </message>
    <message>
        <source>Centre y</source>
        <translation>Centre y</translation>
    </message>
    <message>
        <source>Start time</source>
        <translation>Heure de début</translation>
    </message>
    <message>
        <source>End time</source>
        <translation>Heure de fin</translation>
    </message>
    <message>
        <source>Sheet</source>
        <translation>Éclair diffus</translation>
    </message>
    <message>
        <source>Strike duration</source>
        <translation>Durée d'un éclair</translation>
    </message>
    <message>
        <source>Strike frequency</source>
        <translation>Fréquence des éclairs</translation>
    </message>
    <message>
        <source>Strike thickness</source>
        <translation>Épaisseur d'un éclair</translation>
    </message>
    <message>
        <source>Roughness</source>
        <translation>Rugosité</translation>
    </message>
    <message>
        <source>Motion</source>
        <translation>Mouvement</translation>
    </message>
    <message>
        <source>Branch angle</source>
        <translation>Angle des branches</translation>
    </message>
    <message>
        <source>Max radiance</source>
        <translation>Radiance max.</translation>
    </message>
    <message>
        <source>Min pixel width</source>
        <translation>Largeur min. en pixels</translation>
    </message>
    <message>
        <source>Colour x</source>
        <translation>Couleur x</translation>
    </message>
    <message>
        <source>Colour y</source>
        <translation>Couleur y</translation>
    </message>
    <message>
        <source>Colour z</source>
        <translation>Couleur z</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>Graine</translation>
    </message>
    <message>
        <source>Num branches</source>
        <translation>Nombre de branches</translation>
    </message>
    <message>
        <source>Num levels</source>
        <translation>Nombre de niveaux</translation>
    </message>
    <message>
        <source>Real time</source>
        <translation>Temps réel</translation>
    </message>
    <message>
        <source>arcmin</source>
        <translation>arcmin</translation>
    </message>
    <message>
        <source>/s</source>
        <translation>/s</translation>
    </message>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <source>rad</source>
        <translation>rad</translation>
    </message>
    <message>
        <source>°</source>
        <translation>°</translation>
    </message>
    <message>
        <source>m</source>
        <translation>m</translation>
    </message>
    <message>
        <source>h</source>
        <translation>h</translation>
    </message>
    <message>
        <source>days</source>
        <translation>j</translation>
    </message>
    <message>
        <source>km</source>
        <translation>km</translation>
    </message>
    <message>
        <source>m/s</source>
        <translation>m/s</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>nm</source>
        <translation>nm</translation>
    </message>
    <message>
        <source>K</source>
        <translation>K</translation>
    </message>
</context>
</TS>
