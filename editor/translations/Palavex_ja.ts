<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>vanto::palavex::SkyTimelineWidget</name>
    <message>
        <source>Sky</source>
        <translation>空</translation>
    </message>
    <message>
        <source>Clouds</source>
        <translation>雲</translation>
    </message>
    <message>
        <source>2D Clouds</source>
        <translation>2D 雲</translation>
    </message>
    <message>
        <source>Storms</source>
        <translation>嵐</translation>
    </message>
    <message>
        <source>Add sky keyframe</source>
        <translation>空のキーフレームを追加</translation>
    </message>
    <message>
        <source>Add cloud keyframe</source>
        <translation>雲のキーフレームを追加</translation>
    </message>
    <message>
        <source>Add storm</source>
        <translation>嵐を追加</translation>
    </message>
    <message>
        <source>Delete selected</source>
        <translation>選択を削除</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::SkyEditWidget</name>
    <message>
        <source>Sky</source>
        <translation>空</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::CloudLayerEditWidget</name>
    <message>
        <source>Cloud layer</source>
        <translation>雲レイヤー</translation>
    </message>
    <message>
        <source>2D cloud layer</source>
        <translation>2D 雲レイヤー</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::KeyframeEditWidget</name>
    <message>
        <source>Sky keyframes</source>
        <translation>空のキーフレーム</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::CloudKeyframeEditWidget</name>
    <message>
        <source>Cloud keyframes</source>
        <translation>雲のキーフレーム</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::LightningWidget</name>
    <message>
        <source>Storm</source>
        <translation>嵐</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::QPresetsWidget</name>
    <message>
        <source>Apply</source>
        <translation>適用</translation>
    </message>
    <message>
        <source>Save as preset...</source>
        <translation>プリセット保存...</translation>
    </message>
    <message>
        <source>Clear day</source>
        <translation>快晴</translation>
    </message>
    <message>
        <source>Fair weather</source>
        <translation>晴れ</translation>
    </message>
    <message>
        <source>Overcast</source>
        <translation>曇り</translation>
    </message>
    <message>
        <source>Save preset</source>
        <translation>プリセットを保存</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::KeyframeMapWidget</name>
    <message>
        <source>N ↑  %1 km across</source>
        <translation>北 ↑  幅 %1 km</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::PropertyPanel</name>
    <message>
        <source>Max star magnitude</source>
        <translation>最大恒星等級</translation>
    </message>
    <message>
        <source>Star brightness</source>
        <translation>星の明るさ</translation>
    </message>
    <message>
        <source>Background brightness</source>
        <translation>背景の明るさ</translation>
    </message>
    <message>
        <source>Max distance</source>
        <translation>最大距離</translation>
    </message>
    <message>
        <source>Max altitude</source>
        <translation>最大高度</translation>
    </message>
    <message>
        <source>Overcast effect strength</source>
        <translation>曇天効果の強さ</translation>
    </message>
    <message>
        <source>Max sun radiance</source>
        <translation>最大太陽放射輝度</translation>
    </message>
    <message>
        <source>Brightness power</source>
        <translation>明るさの指数</translation>
    </message>
    <message>
        <source>Ozone strength</source>
        <translation>オゾンの強さ</translation>
    </message>
    <message>
        <source>Emissivity</source>
        <translation>放射率</translation>
    </message>
    <message>
        <source>Moon albedo</source>
        <translation>月のアルベド</translation>
    </message>
    <message>
        <source>Timezone</source>
        <translation>タイムゾーン</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>緯度</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>経度</translation>
    </message>
    <message>
        <source>Atmosphere thickness</source>
        <translation>大気の厚さ</translation>
    </message>
    <message>
        <source>Planet radius</source>
        <translation>惑星の半径</translation>
    </message>
    <message>
        <source>Sun radius</source>
        <translation>太陽の半径</translation>
    </message>
    <message>
        <source>Moon radius</source>
        <translation>月の半径</translation>
    </message>
    <message>
        <source>Colour wavelengths x</source>
        <translation>色の波長 x</translation>
    </message>
    <message>
        <source>Colour wavelengths y</source>
        <translation>色の波長 y</translation>
    </message>
    <message>
        <source>Colour wavelengths z</source>
        <translation>色の波長 z</translation>
    </message>
    <message>
        <source>Sun irradiance x</source>
        <translation>太陽放射照度 x</translation>
    </message>
    <message>
        <source>Sun irradiance y</source>
        <translation>太陽放射照度 y</translation>
    </message>
    <message>
        <source>Sun irradiance z</source>
        <translation>太陽放射照度 z</translation>
    </message>
    <message>
        <source>Start day number</source>
        <translation>開始日番号</translation>
    </message>
    <message>
        <source>Num altitudes</source>
        <translation>高度の数</translation>
    </message>
    <message>
        <source>Num elevations</source>
        <translation>仰角の数</translation>
    </message>
    <message>
        <source>Num distances</source>
        <translation>距離の数</translation>
    </message>
    <message>
        <source>Adjust sun radius</source>
        <translation>太陽の半径を調整</translation>
    </message>
    <message>
        <source>Wind speed</source>
        <translation>風速</translation>
    </message>
    <message>
        <source>Wind heading</source>
        <translation>風の方位</translation>
    </message>
    <message>
        <source>Edge noise persistence</source>
        <translation>縁ノイズの持続性</translation>
    </message>
    <message>
        <source>Cloud shadow strength</source>
        <translation>雲の影の強さ</translation>
    </message>
    <message>
        <source>Cloud shadow range</source>
        <translation>雲の影の範囲</translation>
    </message>
    <message>
        <source>Max cloud distance</source>
        <translation>雲の最大距離</translation>
    </message>
    <message>
        <source>Precipitation radius</source>
        <translation>降水半径</translation>
    </message>
    <message>
        <source>Precipitation threshold</source>
        <translation>降水しきい値</translation>
    </message>
    <message>
        <source>Rain fall speed</source>
        <translation>雨の落下速度</translation>
    </message>
    <message>
        <source>Snow fall speed</source>
        <translation>雪の落下速度</translation>
    </message>
    <message>
        <source>Rain drop size</source>
        <translation>雨粒の大きさ</translation>
    </message>
    <message>
        <source>Snow flake size</source>
        <translation>雪片の大きさ</translation>
    </message>
    <message>
        <source>Vorticity confinement</source>
        <translation>渦度閉じ込め</translation>
    </message>
    <message>
        <source>Viscosity</source>
        <translation>粘性</translation>
    </message>
    <message>
        <source>Noise period</source>
        <translation>ノイズ周期</translation>
    </message>
    <message>
        <source>Cloud width</source>
        <translation>雲の幅</translation>
    </message>
    <message>
        <source>Grid width</source>
        <translation>グリッドの幅</translation>
    </message>
    <message>
        <source>Grid height</source>
        <translation>グリッドの高さ</translation>
    </message>
    <message>
        <source>Noise resolution</source>
        <translation>ノイズ解像度</translation>
    </message>
    <message>
        <source>Wrap</source>
        <translation>ラップ</translation>
    </message>
    <message>
        <source>Override wind</source>
        <translation>風を上書き</translation>
    </message>
    <message>
        <source>Edge noise octaves</source>
        <translation>縁ノイズのオクターブ</translation>
    </message>
    <message>
        <source>Edge noise frequency</source>
        <translation>縁ノイズの周波数</translation>
    </message>
    <message>
        <source>Edge noise texture size</source>
        <translation>縁ノイズのテクスチャサイズ</translation>
    </message>
    <message>
        <source>Explicit offsets</source>
        <translation>明示的オフセット</translation>
    </message>
    <message>
        <source>Shadow texture size</source>
        <translation>影のテクスチャサイズ</translation>
    </message>
    <message>
        <source>Godrays steps</source>
        <translation>光芒のステップ数</translation>
    </message>
    <message>
        <source>Default num slices</source>
        <translation>既定のスライス数</translation>
    </message>
    <message>
        <source>Visible</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>Render mode</source>
        <translation>描画モード</translation>
    </message>
    <message>
        <source>Max precipitation particles</source>
        <translation>最大降水粒子数</translation>
    </message>
    <message>
        <source>Haze</source>
        <translation>もや</translation>
    </message>
    <message>
        <source>Daytime</source>
        <translation>時刻</translation>
    </message>
    <message>
        <source>Haze base</source>
        <translation>もやの下限</translation>
    </message>
    <message>
        <source>Haze scale</source>
        <translation>もやのスケール</translation>
    </message>
    <message>
        <source>Haze eccentricity</source>
        <translation>もやの離心率</translation>
    </message>
    <message>
        <source>Sun elevation</source>
        <translation>太陽高度</translation>
    </message>
    <message>
        <source>Moon elevation</source>
        <translation>月の高度</translation>
    </message>
    <message>
        <source>Sun azimuth</source>
        <translation>太陽方位角</translation>
    </message>
    <message>
        <source>Moon azimuth</source>
        <translation>月の方位角</translation>
    </message>
    <message>
        <source>Sea level temperature</source>
        <translation>海面温度</translation>
    </message>
    <message>
        <source>Horizon x</source>
        <translation>地平線 x</translation>
    </message>
    <message>
        <source>Horizon y</source>
        <translation>地平線 y</translation>
    </message>
    <message>
        <source>Horizon z</source>
        <translation>地平線 z</translation>
    </message>
    <message>
        <source>Zenith x</source>
        <translation>天頂 x</translation>
    </message>
    <message>
        <source>Zenith y</source>
        <translation>天頂 y</translation>
    </message>
    <message>
        <source>Zenith z</source>
        <translation>天頂 z</translation>
    </message>
    <message>
        <source>Mie red</source>
        <translation>ミー散乱（赤）</translation>
    </message>
    <message>
        <source>Mie green</source>
        <translation>ミー散乱（緑）</translation>
    </message>
    <message>
        <source>Mie blue</source>
        <translation>ミー散乱（青）</translation>
    </message>
    <message>
        <source>Store as colours</source>
        <translation>色として保存</translation>
    </message>
    <message>
        <source>Auto mie</source>
        <translation>ミー散乱を自動</translation>
    </message>
    <message>
        <source>Automatic sun position</source>
        <translation>太陽位置を自動</translation>
    </message>
    <message>
        <source>Automatic moon position</source>
        <translation>月の位置を自動</translation>
    </message>
    <message>
        <source>Cloudiness</source>
        <translation>雲量</translation>
    </message>
    <message>
        <source>Distribution base layer</source>
        <translation>分布の基底層</translation>
    </message>
    <message>
        <source>Distribution transition</source>
        <translation>分布の遷移</translation>
    </message>
    <message>
        <source>Upper density</source>
        <translation>上層の密度</translation>
    </message>
    <message>
        <source>Wind direction</source>
        <translation>風向</translation>
    </message>
    <message>
        <source>Cloud base</source>
        <translation>雲底</translation>
    </message>
    <message>
        <source>Cloud height</source>
        <translation>雲の高さ</translation>
    </message>
    <message>
        <source>Direct light</source>
        <translation>直接光</translation>
    </message>
    <message>
        <source>Indirect light</source>
        <translation>間接光</translation>
    </message>
    <message>
        <source>Ambient light</source>
        <translation>環境光</translation>
    </message>
    <message>
        <source>Light asymmetry</source>
        <translation>光の非対称性</translation>
    </message>
    <message>
        <source>Persistence</source>
        <translation>持続性</translation>
    </message>
    <message>
        <source>Fractal amplitude</source>
        <translation>フラクタル振幅</translation>
    </message>
    <message>
        <source>Fractal wavelength</source>
        <translation>フラクタル波長</translation>
    </message>
    <message>
        <source>Edge sharpness</source>
        <translation>縁の鋭さ</translation>
    </message>
    <message>
        <source>Churn</source>
        <translation>かき混ぜ</translation>
    </message>
    <message>
        <source>Extinction</source>
        <translation>減衰</translation>
    </message>
    <message>
        <source>Precipitation</source>
        <translation>降水</translation>
    </message>
    <message>
        <source>Rain to snow</source>
        <translation>雨から雪へ</translation>
    </message>
    <message>
        <source>Precipitation wind effect</source>
        <translation>降水への風の影響</translation>
    </message>
    <message>
        <source>Precipitation waver</source>
        <translation>降水の揺らぎ</translation>
    </message>
    <message>
        <source>Diffusivity</source>
        <translation>拡散率</translation>
    </message>
    <message>
        <source>Godray strength</source>
        <translation>光芒の強さ</translation>
    </message>
    <message>
        <source>Base noise factor</source>
        <translation>基本ノイズ係数</translation>
    </message>
    <message>
        <source>Offset x</source>
        <translation>オフセット x</translation>
    </message>
    <message>
        <source>Offset y</source>
        <translation>オフセット y</translation>
    </message>
    <message>
        <source>Simulation</source>
        <translation>シミュレーション</translation>
    </message>
    <message>
        <source>Worley noise</source>
        <translation>ウォーリーノイズ</translation>
    </message>
    <message>
        <source>Worley scale</source>
        <translation>ウォーリースケール</translation>
    </message>
    <message>
        <source>Edge worley noise</source>
        <translation>縁のウォーリーノイズ</translation>
    </message>
    <message>
        <source>Edge worley scale</source>
        <translation>縁のウォーリースケール</translation>
    </message>
    <message>
        <source>Octaves</source>
        <translation>オクターブ</translation>
    </message>
    <message>
        <source>Rain centre x</source>
        <translation>雨の中心 x</translation>
    </message>
    <message>
        <source>Rain centre y</source>
        <translation>雨の中心 y</translation>
    </message>
    <message>
        <source>Rain radius</source>
        <translation>雨の半径</translation>
    </message>
    <message>
        <source>Rain effect strength</source>
        <translation>雨の効果の強さ</translation>
    </message>
    <message>
        <source>Rain edge</source>
        <translation>雨の縁</translation>
    </message>
    <message>
        <source>Regional precipitation</source>
        <translation>局地的な降水</translation>
    </message>
    <message>
        <source>Lock rain to clouds</source>
        <translation>雨を雲に固定</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>半径</translation>
    </message>
    <message>
        <source>Centre x</source>
        <translation>中心 x</translation>
    </message>
    <message>
        <source>Centre y</source>
        <translation>中心 y</translation>
    </message>
    <message>
        <source>Start time</source>
        <translation>開始時刻</translation>
    </message>
    <message>
        <source>End time</source>
        <translation>終了時刻</translation>
    </message>
    <message>
        <source>Sheet</source>
        <translation>幕電光</translation>
    </message>
    <message>
        <source>Strike duration</source>
        <translation>落雷の継続時間</translation>
    </message>
    <message>
        <source>Strike frequency</source>
        <translation>落雷の頻度</translation>
    </message>
    <message>
        <source>Strike thickness</source>
        <translation>落雷の太さ</translation>
    </message>
    <message>
        <source>Roughness</source>
        <translation>粗さ</translation>
    </message>
    <message>
        <source>Motion</source>
        <translation>動き</translation>
    </message>
    <message>
        <source>Branch angle</source>
        <translation>枝の角度</translation>
    </message>
    <message>
        <source>Max radiance</source>
        <translation>最大放射輝度</translation>
    </message>
    <message>
        <source>Min pixel width</source>
        <translation>最小ピクセル幅</translation>
    </message>
    <message>
        <source>Colour x</source>
        <translation>色 x</translation>
    </message>
    <message>
        <source>Colour y</source>
        <translation>色 y</translation>
    </message>
    <message>
        <source>Colour z</source>
        <translation>色 z</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>シード</translation>
    </message>
    <message>
        <source>Num branches</source>
        <translation>枝の数</translation>
    </message>
    <message>
        <source>Num levels</source>
        <translation>レベル数</translation>
    </message>
    <message>
        <source>Real time</source>
        <translation>リアルタイム</translation>
    </message>
    <message>
        <source>arcmin</source>
        <translation>分角</translation>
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
        <translation>日</translation>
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
