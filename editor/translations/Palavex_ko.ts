<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>vanto::palavex::SkyTimelineWidget</name>
    <message>
        <source>Sky</source>
        <translation>하늘</translation>
    </message>
    <message>
        <source>Clouds</source>
        <translation>구름</translation>
    </message>
    <message>
        <source>2D Clouds</source>
        <translation>2D 구름</translation>
    </message>
    <message>
        <source>Storms</source>
        <translation>폭풍</translation>
    </message>
    <message>
        <source>Add sky keyframe</source>
        <translation>하늘 키프레임 추가</translation>
    </message>
    <message>
        <source>Add cloud keyframe</source>
        <translation>구름 키프레임 추가</translation>
    </message>
    <message>
        <source>Add storm</source>
        <translation>폭풍 추가</translation>
    </message>
    <message>
        <source>Delete selected</source>
        <translation>선택 삭제</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::SkyEditWidget</name>
    <message>
        <source>Sky</source>
        <translation>하늘</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::CloudLayerEditWidget</name>
    <message>
        <source>Cloud layer</source>
        <translation>구름 레이어</translation>
    </message>
    <message>
        <source>2D cloud layer</source>
        <translation>2D 구름 레이어</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::KeyframeEditWidget</name>
    <message>
        <source>Sky keyframes</source>
        <translation>하늘 키프레임</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::CloudKeyframeEditWidget</name>
    <message>
        <source>Cloud keyframes</source>
        <translation>구름 키프레임</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::LightningWidget</name>
    <message>
        <source>Storm</source>
        <translation>폭풍</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::QPresetsWidget</name>
    <message>
        <source>Apply</source>
        <translation>적용</translation>
    </message>
    <message>
        <source>Save as preset...</source>
        <translation>프리셋으로 저장...</translation>
    </message>
    <message>
        <source>Clear day</source>
        <translation>맑은 날</translation>
    </message>
    <message>
        <source>Fair weather</source>
        <translation>좋은 날씨</translation>
    </message>
    <message>
        <source>Overcast</source>
        <translation>흐림</translation>
    </message>
    <message>
        <source>Save preset</source>
        <translation>프리셋 저장</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>이름</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::KeyframeMapWidget</name>
    <message>
        <source>N ↑  %1 km across</source>
        <translation>북 ↑  폭 %1 km</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::PropertyPanel</name>
    <message>
        <source>Max star magnitude</source>
        <translation>최대 별 등급</translation>
    </message>
    <message>
        <source>Star brightness</source>
        <translation>별 밝기</translation>
    </message>
    <message>
        <source>Background brightness</source>
        <translation>배경 밝기</translation>
    </message>
    <message>
        <source>Max distance</source>
        <translation>최대 거리</translation>
    </message>
    <message>
        <source>Max altitude</source>
        <translation>최대 고도</translation>
    </message>
    <message>
        <source>Overcast effect strength</source>
        <translation>흐림 효과 강도</translation>
    </message>
    <message>
        <source>Max sun radiance</source>
        <translation>최대 태양 복사휘도</translation>
    </message>
    <message>
        <source>Brightness power</source>
        <translation>밝기 지수</translation>
    </message>
    <message>
        <source>Ozone strength</source>
        <translation>오존 강도</translation>
    </message>
    <message>
        <source>Emissivity</source>
        <translation>방사율</translation>
    </message>
    <message>
        <source>Moon albedo</source>
        <translation>달 알베도</translation>
    </message>
    <message>
        <source>Timezone</source>
        <translation>시간대</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>위도</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>경도</translation>
    </message>
    <message>
        <source>Atmosphere thickness</source>
        <translation>대기 두께</translation>
    </message>
    <message>
        <source>Planet radius</source>
        <translation>행성 반지름</translation>
    </message>
    <message>
        <source>Sun radius</source>
        <translation>태양 반지름</translation>
    </message>
    <message>
        <source>Moon radius</source>
        <translation>달 반지름</translation>
    </message>
    <message>
        <source>Colour wavelengths x</source>
        <translation>색 파장 x</translation>
    </message>
    <message>
        <source>Colour wavelengths y</source>
        <translation>색 파장 y</translation>
    </message>
    <message>
        <source>Colour wavelengths z</source>
        <translation>색 파장 z</translation>
    </message>
    <message>
        <source>Sun irradiance x</source>
        <translation>태양 복사조도 x</translation>
    </message>
    <message>
        <source>Sun irradiance y</source>
        <translation>태양 복사조도 y</translation>
    </message>
    <message>
        <source>Sun irradiance z</source>
        <translation>태양 복사조도 z</translation>
    </message>
    <message>
        <source>Start day number</source>
        <translation>시작 일 번호</translation>
    </message>
    <message>
        <source>Num altitudes</source>
        <translation>고도 수</translation>
    </message>
    <message>
        <source>Num elevations</source>
        <translation>고도각 수</translation>
    </message>
    <message>
        <source>Num distances</source>
        <translation>거리 수</translation>
    </message>
    <message>
        <source>Adjust sun radius</source>
        <translation>태양 반지름 조정</translation>
    </message>
    <message>
        <source>Wind speed</source>
        <translation>풍속</translation>
    </message>
    <message>
        <source>Wind heading</source>
        <translation>바람 방위</translation>
    </message>
    <message>
        <source>Edge noise persistence</source>
        <translation>가장자리 노이즈 지속성</translation>
    </message>
    <message>
        <source>Cloud shadow strength</source>
        <translation>구름 그림자 강도</translation>
    </message>
    <message>
        <source>Cloud shadow range</source>
        <translation>구름 그림자 범위</translation>
    </message>
    <message>
        <source>Max cloud distance</source>
        <translation>구름 최대 거리</translation>
    </message>
    <message>
        <source>Precipitation radius</source>
        <translation>강수 반경</translation>
    </message>
    <message>
        <source>Precipitation threshold</source>
        <translation>강수 임계값</translation>
    </message>
    <message>
        <source>Rain fall speed</source>
        <translation>비 낙하 속도</translation>
    </message>
    <message>
        <source>Snow fall speed</source>
        <translation>눈 낙하 속도</translation>
    </message>
    <message>
        <source>Rain drop size</source>
        <translation>빗방울 크기</translation>
    </message>
    <message>
        <source>Snow flake size</source>
        <translation>눈송이 크기</translation>
    </message>
    <message>
        <source>Vorticity confinement</source>
        <translation>와도 구속</translation>
    </message>
    <message>
        <source>Viscosity</source>
        <translation>점성</translation>
    </message>
    <message>
        <source>Noise period</source>
        <translation>노이즈 주기</translation>
    </message>
    <message>
        <source>Cloud width</source>
        <translation>구름 폭</translation>
    </message>
    <message>
        <source>Grid width</source>
        <translation>격자 폭</translation>
    </message>
    <message>
        <source>Grid height</source>
        <translation>격자 높이</translation>
    </message>
    <message>
        <source>Noise resolution</source>
        <translation>노이즈 해상도</translation>
    </message>
    <message>
        <source>Wrap</source>
        <translation>반복</translation>
    </message>
    <message>
        <source>Override wind</source>
        <translation>바람 재정의</translation>
    </message>
    <message>
        <source>Edge noise octaves</source>
        <translation>가장자리 노이즈 옥타브</translation>
    </message>
    <message>
        <source>Edge noise frequency</source>
        <translation>가장자리 노이즈 주파수</translation>
    </message>
    <message>
        <source>Edge noise texture size</source>
        <translation>가장자리 노이즈 텍스처 크기</translation>
    </message>
    <message>
        <source>Explicit offsets</source>
        <translation>명시적 오프셋</translation>
    </message>
    <message>
        <source>Shadow texture size</source>
        <translation>그림자 텍스처 크기</translation>
    </message>
    <message>
        <source>Godrays steps</source>
        <translation>빛내림 단계 수</translation>
    </message>
    <message>
        <source>Default num slices</source>
        <translation>기본 슬라이스 수</translation>
    </message>
    <message>
        <source>Visible</source>
        <translation>표시</translation>
    </message>
    <message>
        <source>Render mode</source>
        <translation>렌더링 모드</translation>
    </message>
    <message>
        <source>Max precipitation particles</source>
        <translation>최대 강수 입자 수</translation>
    </message>
    <message>
        <source>Haze</source>
        <translation>연무</translation>
    </message>
    <message>
        <source>Daytime</source>
        <translation>시각</translation>
    </message>
    <message>
        <source>Haze base</source>
        <translation>연무 하단</translation>
    </message>
    <message>
        <source>Haze scale</source>
        <translation>연무 척도</translation>
    </message>
    <message>
        <source>Haze eccentricity</source>
        <translation>연무 이심률</translation>
    </message>
    <message>
        <source>Sun elevation</source>
        <translation>태양 고도</translation>
    </message>
    <message>
        <source>Moon elevation</source>
        <translation>달 고도</translation>
    </message>
    <message>
        <source>Sun azimuth</source>
        <translation>태양 방위각</translation>
    </message>
    <message>
        <source>Moon azimuth</source>
        <translation>달 방위각</translation>
    </message>
    <message>
        <source>Sea level temperature</source>
        <translation>해수면 온도</translation>
    </message>
    <message>
        <source>Horizon x</source>
        <translation>지평선 x</translation>
    </message>
    <message>
        <source>Horizon y</source>
        <translation>지평선 y</translation>
    </message>
    <message>
        <source>Horizon z</source>
        <translation>지평선 z</translation>
    </message>
    <message>
        <source>Zenith x</source>
        <translation>천정 x</translation>
    </message>
    <message>
        <source>Zenith y</source>
        <translation>천정 y</translation>
    </message>
    <message>
        <source>Zenith z</source>
        <translation>천정 z</translation>
    </message>
    <message>
        <source>Mie red</source>
        <translation>미 산란 (빨강)</translation>
    </message>
    <message>
        <source>Mie green</source>
        <translation>미 산란 (초록)</translation>
    </message>
    <message>
        <source>Mie blue</source>
        <translation>미 산란 (파랑)</translation>
    </message>
    <message>
        <source>Store as colours</source>
        <translation>색으로 저장</translation>
    </message>
    <message>
        <source>Auto mie</source>
        <translation>미 산란 자동</translation>
    </message>
    <message>
        <source>Automatic sun position</source>
        <translation>태양 위치 자동</translation>
    </message>
    <message>
        <source>Automatic moon position</source>
        <translation>달 위치 자동</translation>
    </message>
    <message>
        <source>Cloudiness</source>
        <translation>운량</translation>
    </message>
    <message>
        <source>Distribution base layer</source>
        <translation>분포 기저층</translation>
    </message>
    <message>
        <source>Distribution transition</source>
        <translation>분포 전이</translation>
    </message>
    <message>
        <source>Upper density</source>
        <translation>상층 밀도</translation>
    </message>
    <message>
        <source>Wind direction</source>
        <translation>풍향</translation>
    </message>
    <message>
        <source>Cloud base</source>
        <translation>운저</translation>
    </message>
    <message>
        <source>Cloud height</source>
        <translation>구름 높이</translation>
    </message>
    <message>
        <source>Direct light</source>
        <translation>직접광</translation>
    </message>
    <message>
        <source>Indirect light</source>
        <translation>간접광</translation>
    </message>
    <message>
        <source>Ambient light</source>
        <translation>주변광</translation>
    </message>
    <message>
        <source>Light asymmetry</source>
        <translation>빛 비대칭</translation>
    </message>
    <message>
        <source>Persistence</source>
        <translation>지속성</translation>
    </message>
    <message>
        <source>Fractal amplitude</source>
        <translation>프랙탈 진폭</translation>
    </message>
    <message>
        <source>Fractal wavelength</source>
        <translation>프랙탈 파장</translation>
    </message>
    <message>
        <source>Edge sharpness</source>
        <translation>가장자리 선명도</translation>
    </message>
    <message>
        <source>Churn</source>
        <translation>뒤섞임</translation>
    </message>
    <message>
        <source>Extinction</source>
        <translation>소광</translation>
    </message>
    <message>
        <source>Precipitation</source>
        <translation>강수</translation>
    </message>
    <message>
        <source>Rain to snow</source>
        <translation>비에서 눈으로</translation>
    </message>
    <message>
        <source>Precipitation wind effect</source>
        <translation>강수에 대한 바람 효과</translation>
    </message>
    <message>
        <source>Precipitation waver</source>
        <translation>강수 흔들림</translation>
    </message>
    <message>
        <source>Diffusivity</source>
        <translation>확산율</translation>
    </message>
    <message>
        <source>Godray strength</source>
        <translation>빛내림 강도</translation>
    </message>
    <message>
        <source>Base noise factor</source>
        <translation>기본 노이즈 계수</translation>
    </message>
    <message>
        <source>Offset x</source>
        <translation>오프셋 x</translation>
    </message>
    <message>
        <source>Offset y</source>
        <translation>오프셋 y</translation>
    </message>
    <message>
        <source>Simulation</source>
        <translation>시뮬레이션</translation>
    </message>
    <message>
        <source>Worley noise</source>
        <translation>워리 노이즈</translation>
    </message>
    <message>
        <source>Worley scale</source>
        <translation>워리 척도</translation>
    </message>
    <message>
        <source>Edge worley noise</source>
        <translation>가장자리 워리 노이즈</translation>
    </message>
    <message>
        <source>Edge worley scale</source>
        <translation>가장자리 워리 척도</translation>
    </message>
    <message>
        <source>Octaves</source>
        <translation>옥타브</translation>
    </message>
    <message>
        <source>Rain centre x</source>
        <translation>비 중심 x</translation>
    </message>
    <message>
        <source>Rain centre y</source>
        <translation>비 중심 y</translation>
    </message>
    <message>
        <source>Rain radius</source>
        <translation>비 반경</translation>
    </message>
    <message>
        <source>Rain effect strength</source>
        <translation>비 효과 강도</translation>
    </message>
    <message>
        <source>Rain edge</source>
        <translation>비 가장자리</translation>
    </message>
    <message>
        <source>Regional precipitation</source>
        <translation>국지 강수</translation>
    </message>
    <message>
        <source>Lock rain to clouds</source>
        <translation>비를 구름에 고정</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>반경</translation>
    </message>
    <message>
        <source>Centre x</source>
        <translation>중심 x</translation>
    </message>
    <message>
        <source>Centre y</source>
        <translation>중심 y</translation>
    </message>
    <message>
        <source>Start time</source>
        <translation>시작 시각</translation>
    </message>
    <message>
        <source>End time</source>
        <translation>종료 시각</translation>
    </message>
    <message>
        <source>Sheet</source>
        <translation>막번개</translation>
    </message>
    <message>
        <source>Strike duration</source>
        <translation>낙뢰 지속 시간</translation>
    </message>
    <message>
        <source>Strike frequency</source>
        <translation>낙뢰 빈도</translation>
    </message>
    <message>
        <source>Strike thickness</source>
        <translation>낙뢰 굵기</translation>
    </message>
    <message>
        <source>Roughness</source>
        <translation>거칠기</translation>
    </message>
    <message>
        <source>Motion</source>
        <translation>움직임</translation>
    </message>
    <message>
        <source>Branch angle</source>
        <translation>가지 각도</translation>
    </message>
    <message>
        <source>Max radiance</source>
        <translation>최대 복사휘도</translation>
    </message>
    <message>
        <source>Min pixel width</source>
        <translation>최소 픽셀 폭</translation>
    </message>
    <message>
        <source>Colour x</source>
        <translation>색 x</translation>
    </message>
    <message>
        <source>Colour y</source>
        <translation>색 y</translation>
    </message>
    <message>
        <source>Colour z</source>
        <translation>색 z</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>시드</translation>
    </message>
    <message>
        <source>Num branches</source>
        <translation>가지 수</translation>
    </message>
    <message>
        <source>Num levels</source>
        <translation>단계 수</translation>
    </message>
    <message>
        <source>Real time</source>
        <translation>실시간</translation>
    </message>
    <message>
        <source>arcmin</source>
        <translation>각분</translation>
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
        <translation>일</translation>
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
