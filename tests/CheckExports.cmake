cmake_policy(SET CMP0057 NEW)
# Fails unless the plug-in library exports exactly its C interface, every name
# below and nothing else: the ELF library's dynamic symbols (nm), or with
# OBJDUMP the names of the DLL's export table. A DLL must also import no
# graphics API's DLL: its back ends work on the host's device, and one such
# import would keep the plug-in from loading where that API is missing.
set(interface
  CloudSphereInteraction GetInterpolatedCloudKeyframeUniqueId GetInterpolatedSkyKeyframeUniqueId
  GetNumStorms GetStormAtTime GetStormByIndex GetVantoVersion StaticCloudLineQuery
  StaticCloudPointQuery StaticCopySkylight StaticCopySkylight2 StaticCopySkylight3 StaticEnableLogging
  StaticExportCloudLayerToGeometry StaticFillColourTable StaticGet StaticGetEnum StaticGetEnvironment
  StaticGetFloatAtPosition StaticGetLightningBolts StaticGetOrAddView StaticGetRender
  StaticGetRenderBool StaticGetRenderFloat StaticGetRenderFloatAtPosition StaticGetRenderInt
  StaticGetRenderInterfaceInstance StaticGetRenderString StaticHasRenderFloat StaticHasRenderInt
  StaticInitInterface StaticLightingQuery StaticOnDeviceChanged StaticPopPath StaticProbeSkylight
  StaticProcessQueries StaticPushPath StaticRemoveView StaticRenderDeleteKeyframe StaticRenderFrame
  StaticRenderFrame2 StaticRenderGetKeyframeByIndex StaticRenderGetNumKeyframes
  StaticRenderInsertKeyframe StaticRenderKeyframeGetBool StaticRenderKeyframeGetFloat
  StaticRenderKeyframeGetInt StaticRenderKeyframeHasBool StaticRenderKeyframeHasFloat
  StaticRenderKeyframeHasInt StaticRenderKeyframeSetBool StaticRenderKeyframeSetFloat
  StaticRenderKeyframeSetInt StaticRenderOverlays StaticRenderOverlays2 StaticSet
  StaticSetCloudPlacementTexture StaticSetDebugOutputCallback StaticSetFileLoader
  StaticSetGraphicsDevice StaticSetGraphicsDeviceAndContext StaticSetMatrix4x4
  StaticSetMemoryInterface StaticSetPointLight StaticSetRender StaticSetRenderBool
  StaticSetRenderFloat StaticSetRenderInt StaticSetRenderString StaticSetRenderTexture
  StaticSetRenderTexture2 StaticSetSequence StaticSetSequenceTxt StaticShutDownInterface
  StaticSpawnLightning StaticSpawnLightning2 StaticTick StaticTriggerAction UnityGetOverlayFunc
  UnityGetOverlayFuncWithData UnityGetPostTranslucentFunc UnityGetPostTranslucentFuncWithData
  UnityGetRenderEventFunc UnityGetRenderEventFuncWithData UnityGetStoreStateFunc UnityPluginLoad
  UnityPluginUnload UnityRenderEvent UnitySetGraphicsDevice UnitySetRenderFrameValues)
if(OBJDUMP)
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  set(entry "^\t\\[ *[0-9]+\\] ([^ ]+)$")
else()
  execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  set(entry "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not read the exports of ${LIBRARY}")
endif()
if(OBJDUMP)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${symbols}")
  foreach(import ${imports})
    string(TOLOWER "${import}" import)
    if(import MATCHES "(d3d1[12]|dxgi|vulkan-1)\\.dll")
      message(FATAL_ERROR "the plug-in imports ${CMAKE_MATCH_0}")
    endif()
  endforeach()
  # The names are in the name pointer table, after the address table.
  string(FIND "${symbols}" "[Ordinal/Name Pointer] Table" names)
  if(names EQUAL -1)
    message(FATAL_ERROR "the plug-in exports nothing")
  endif()
  string(SUBSTRING "${symbols}" ${names} -1 symbols)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ExactExports.cmake)
check_exact_exports("${symbols}" "${entry}" "${interface}" "the whole C interface")
