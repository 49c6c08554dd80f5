@padC(76,"I N C O M I N G   F A X")
 
@padC(76,"for @sysopname@ at @bbsname@")
 
   Sent by      @padL(20,"@remoteid@")   Pages     @padR(5,"@numpages@")
   Received     @faxdate@ at @faxtime@         Transfer  @transfertime@
   Speed        @padR(5,"@baudrate@") bps              Mode      @faxdensity@
   File         @filename@, @filesize@ bytes
   Status       @faxstatus@
 
@padC(76,"- the fax file is attached to this message -")
